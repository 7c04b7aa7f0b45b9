// VX3D_Particle: construction from the firing emitter and the three kinds'
// updates. The device draws particles (VX3D_Device::DrawParticle).
#include "VX3D_Particle.h"

#include "Utilities/SRandom.h"
#include "VX3D_Node.h"
#include "VX3D_ParticleEmitter.h"

// Gives each new particle a start matrix and moves it on every Update until that returns false.
// The constructor copies the world matrix VX3D_Node holds at that moment, so it must run while the
// emitter's matrix is the current one, and it tilts the copy when the emitter has a spread. Spray
// and straight particles then fly along the matrix's Z axis, while RandomParticle draws its own
// velocity. Update reads its settings from the emitter's template and returns false without one.
VX3D_Particle::VX3D_Particle(const VX3D_ParticleEmitter* emitter)
    : m_pTemplate(emitter ? emitter->GetTemplate() : nullptr), m_age(0.0f)
{
    const Matrix34& world = VX3D_Node::m_current_world_matrix;
    const float spread = emitter ? emitter->GetSpreadAngle() : 0.0f;
    if (spread <= 0.0f)
    {
        m_matrix = world;
    }
    else
    {
        // Three draws in order become the Euler angles a, b, c.
        const float a = SRandom::RandomSigned() * spread;
        const float b = SRandom::RandomSigned() * spread;
        const float c = SRandom::RandomSigned() * spread;
        Matrix34 rotation;
        Matrix34::FromEuler(&rotation, a, b, c, 0.0f, 0.0f, 0.0f);
        Matrix34::Multiply(&m_matrix, rotation, world);
    }
    m_start = m_matrix.T;
}

RandomParticle::RandomParticle(const VX3D_ParticleEmitter* emitter) : VX3D_Particle(emitter)
{
    const VX3D_ParticleEmitter* source = m_pTemplate ? m_pTemplate : emitter;
    const float v = source ? source->GetVelocity() : 0.0f;
    const float r = source ? source->GetCloudRadius() : 0.0f;
    const float lifespan = emitter ? emitter->GetLifespan() : 0.0f;
    m_velocity.z = SRandom::RandomSigned() * v;
    m_velocity.y = SRandom::RandomSigned() * v;
    m_velocity.x = SRandom::RandomSigned() * v;
    m_matrix.T.x += SRandom::RandomSigned() * (v * r);
    m_matrix.T.y += SRandom::RandomSigned() * (v * r);
    m_matrix.T.z += SRandom::RandomSigned() * (v * r);
    // The centre is the emitter's position without the random shift above, so Update measures the
    // cloud radius from the emitter and not from where the particle began.
    m_centre = VX3D_Node::m_current_world_matrix.T;
    // A new cloud's particles are spread over their lifetimes.
    m_age = SRandom::RandomScaled(lifespan);
}

bool RandomParticle::Update(float dt)
{
    m_matrix.T += m_velocity;
    m_age += dt;
    if (!m_pTemplate || m_age >= m_pTemplate->GetLifespan())
        return false;
    const float radius = m_pTemplate->GetCloudRadius();
    // Squares are compared to avoid a root: with radius 3, an offset of (2, 2, 0) gives 8 <= 9 and
    // the particle lives on.
    return Vector3::LengthSquared(m_matrix.T - m_centre) <= radius * radius;
}

bool SprayParticle::Update(float dt)
{
    if (!m_pTemplate)
        return false;
    m_age += dt;
    m_matrix.T += m_matrix.Z * (dt * m_pTemplate->GetVelocity());
    return m_age < m_pTemplate->GetLifespan();
}

bool StraightParticle::Update(float dt)
{
    if (!m_pTemplate)
        return false;
    m_age += dt;
    m_matrix.T += m_matrix.Z * (dt * m_pTemplate->GetVelocity());
    // Distance from m_start ends this flight, not age, so the lifespan plays no part here.
    return Vector3::LengthSquared(m_matrix.T - m_start) <= m_beam_length * m_beam_length;
}
