// VX3D_ParticleEmitter_Beam: aims at its target and fires along the aim.
#include "VX3D_ParticleEmitter_Beam.h"

#include <new>

#include "VX3D_Instance.h"
#include "VX3D_Particle.h"

VX3D_ParticleEmitter_Beam::VX3D_ParticleEmitter_Beam(VX3D_Database* database, VX3D_Node* parent,
                                                     const char* name, VX3D_SpriteNodeData* definition,
                                                     float spreadAngle, float expansionRate,
                                                     float firingPeriod, float velocity)
    : VX3D_ParticleEmitter(database, parent, name, definition, spreadAngle, expansionRate, 0.0f, velocity),
      m_firing_period(firingPeriod), m_timer(firingPeriod)
{
}

void VX3D_ParticleEmitter_Beam::GetBoundingPoints(DynArray<Vector3>&, const Matrix34&) {}

VX3D_ParticleEmitter* VX3D_ParticleEmitter_Beam::Clone(VX3D_Database* database, VX3D_Node* parent,
                                                       const char* name)
{
    auto* clone = new (std::nothrow) VX3D_ParticleEmitter_Beam(
        database, parent, name, m_pDefinition, m_spread_angle, m_expansion_rate, m_firing_period, m_velocity);
    if (clone)
        clone->m_pTemplate = this;
    return clone;
}

void VX3D_ParticleEmitter_Beam::Update(float dt)
{
    m_timer -= dt;
    // Without a target there is nothing to aim at or reach.
    if (!m_pTarget)
        return;
    const Vector3 p = m_current_world_matrix.T;
    const Vector3 direction = m_pTarget->GetTransform().T - p;
    // Measured before firing, so that the new particle knows how far to fly.
    m_beam_length = Length(direction);
    if (m_active && m_timer < 0.0f)
    {
        if (VX3D_Particle* particle = CreateParticle(VX3D_PARTICLE_STRAIGHT))
        {
            particle->SetPosition(GetLocalMatrix()->T);
            AppendParticle(particle);
        }
        m_timer = m_firing_period;
    }
    // A target at the emitter leaves the aim as it was.
    if (Vector3::LengthSquared(direction) > 0.0f)
    {
        Matrix34 aim;
        Matrix34::FromPositionDirection(&aim, p, direction);
        SetMatrix(aim);
    }
}
