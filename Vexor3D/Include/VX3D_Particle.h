// VX3D_Particle and its three kinds: the short-lived billboards that particle
// emitters fire (VX3D_ParticleEmitter). A particle sits in a shared particle
// list (the current instance's, else the engine's free list) from which the
// engine advances it once a frame and deletes it as soon as Update returns
// false; the device draws it as a billboard of its template's sprite-node
// definition. A particle reads its parameters (velocity, lifespan, cloud
// radius) from the template of the emitter that fired it and owns nothing.
#pragma once

#include "Math/Math3D.h"

class VX3D_ParticleEmitter;

class VX3D_Particle
{
public:
    // The common part of a new particle: built from the firing emitter (an
    // instance) at the engine's current world matrix, with the emitter's random
    // spread applied.
    explicit VX3D_Particle(const VX3D_ParticleEmitter* emitter);
    // Particles own nothing; virtual so that any owner may delete them as
    // VX3D_Particle.
    virtual ~VX3D_Particle() = default;

    VX3D_Particle(const VX3D_Particle&) = delete;
    VX3D_Particle& operator=(const VX3D_Particle&) = delete;

    // Advances the particle by dt seconds; true while it lives.
    virtual bool Update(float dt) = 0;

    // Moves the particle (translation row only; the start stays).
    void SetPosition(const Vector3& position) { m_matrix.T = position; }
    const Vector3& GetPosition() const { return m_matrix.T; }
    const Matrix34& GetMatrix() const { return m_matrix; }
    const Vector3& GetStart() const { return m_start; }
    float GetAge() const { return m_age; }
    void SetAge(float age) { m_age = age; }
    VX3D_ParticleEmitter* GetTemplate() const { return m_pTemplate; }

    VX3D_ParticleEmitter* m_pTemplate; // the firing emitter's template; not owned
    Matrix34 m_matrix;                 // world placement; Z is the direction of travel
    Vector3 m_start;                   // position at creation
    float m_age;                       // seconds since creation
};

// Drifts with a random velocity per update; dies at its lifespan or beyond
// the cloud radius from the point where it was fired.
class RandomParticle : public VX3D_Particle
{
public:
    explicit RandomParticle(const VX3D_ParticleEmitter* emitter);
    bool Update(float dt) override;

    Vector3 m_velocity; // distance per update, not per second
    Vector3 m_centre;   // the emitter's world position at creation
};

// Flies along its Z axis at the template's velocity; dies at its lifespan.
class SprayParticle : public VX3D_Particle
{
public:
    explicit SprayParticle(const VX3D_ParticleEmitter* emitter) : VX3D_Particle(emitter) {}
    bool Update(float dt) override;
};

// Flies along its Z axis at the template's velocity; dies once it has
// travelled further than the beam length it was fired with.
class StraightParticle : public VX3D_Particle
{
public:
    StraightParticle(const VX3D_ParticleEmitter* emitter, float beamLength)
        : VX3D_Particle(emitter), m_beam_length(beamLength)
    {
    }
    bool Update(float dt) override;

    // The firing beam's length when it fired (the template never measures one).
    float m_beam_length;
};
