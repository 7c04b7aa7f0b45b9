// VX3D_ParticleEmitter: the scene-graph node that fires particles.
//
// Templates are parentless nodes made by the sprite-table reader in the
// database it reads into; they are never drawn. VX3D_GraphicsEngine::
// CreateParticleEmitter finds a template in "Global" and asks it to Clone an
// instance into a scene (VXM node kind 12, debris, the viewer's effects). An
// instance copies its template's parameters; drawing it (Render) fires by the
// kind's rule into the shared particle list (the engine's current instance's
// list, else the engine's free list) and draws that list. The kinds are
// VX3D_ParticleEmitter_Spray, _Cloud and _Beam.
#pragma once

#include "Math/Colour.h"
#include "VX3D_List.h"
#include "VX3D_Node.h"

class VX3D_BinaryFileStream;
class VX3D_Database;
class VX3D_Particle;
class VX3D_SpriteNodeData;

// CreateParticle kinds.
enum
{
    VX3D_PARTICLE_RANDOM = 0,
    VX3D_PARTICLE_SPRAY = 1,
    VX3D_PARTICLE_STRAIGHT = 2,
};

class VX3D_ParticleEmitter : public VX3D_Node
{
public:
    VX3D_ParticleEmitter(VX3D_Database* database, VX3D_Node* parent, const char* name,
                         VX3D_SpriteNodeData* definition, float spreadAngle, float expansionRate,
                         float lifespan, float velocity);

    // 12 (instance) with a template, 15 (template) without.
    VX3D_ElementType GetType() const override;
    void GetBoundingPoints(DynArray<Vector3>& points, const Matrix34& toRoot) override = 0;
    // Writes the template's name (a null string without one).
    void Save(VX3D_BinaryFileStream* stream) override;
    // Fires (Update with the frame delta), then draws the shared particle list.
    void Render() override;

    // A new emitter of the same kind and parameters whose template is this one.
    virtual VX3D_ParticleEmitter* Clone(VX3D_Database* database, VX3D_Node* parent, const char* name) = 0;
    // Fires particles by the kind's rule.
    virtual void Update(float dt) = 0;

    // A new particle of a kind (VX3D_PARTICLE_*) fired from this emitter; null
    // for another kind.
    VX3D_Particle* CreateParticle(int kind);
    // The list new particles join: the engine's current instance's, else the
    // engine's free particles; null without an engine.
    static VX3D_List<VX3D_Particle>* GetSharedParticleList();

    VX3D_ParticleEmitter* GetTemplate() const { return m_pTemplate; }
    VX3D_SpriteNodeData* GetDefinition() const { return m_pDefinition; }
    void SetColour(const VX3D_Colour& colour) { m_colour = colour; }
    const VX3D_Colour& GetColour() const { return m_colour; }
    float GetSpreadAngle() const { return m_spread_angle; }
    float GetExpansionRate() const { return m_expansion_rate; }
    float GetVelocity() const { return m_velocity; }
    float GetLifespan() const { return m_lifespan; }
    bool IsActive() const { return m_active != 0; }
    void SetActive(bool on) { m_active = on ? 1 : 0; }
    // Parameters particles read through their template; 0 for kinds without them.
    virtual float GetCloudRadius() const { return 0.0f; }

protected:
    // Appends to the shared list; deletes the particle when it cannot be listed.
    static bool AppendParticle(VX3D_Particle* particle);
    // Beam length for the straight particles this emitter fires.
    virtual float GetFiringBeamLength() const { return 0.0f; }

    VX3D_ParticleEmitter* m_pTemplate = nullptr; // null for a template
    VX3D_Colour m_colour;                        // the sprite table's "pixel"
    VX3D_SpriteNodeData* m_pDefinition;          // not owned (its database's)
    float m_spread_angle;                        // radians, per random Euler angle
    float m_expansion_rate;                      // drawn size growth per second of age
    float m_velocity;                            // distance per second (random particles: per update scale)
    float m_lifespan;                            // seconds (0 for a beam)
    u8 m_active = 1;                             // fires only while set
};
