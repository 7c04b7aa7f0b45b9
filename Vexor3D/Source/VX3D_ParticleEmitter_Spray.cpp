// VX3D_ParticleEmitter_Spray: one particle per firing period.
#include "VX3D_ParticleEmitter_Spray.h"

#include <new>

#include "VX3D_Particle.h"

// Fires one spray particle each time a countdown passes below zero, then restarts the countdown.
// The timer starts full, so a new emitter or clone waits one period before its first shot.
VX3D_ParticleEmitter_Spray::VX3D_ParticleEmitter_Spray(VX3D_Database* database, VX3D_Node* parent,
                                                       const char* name, VX3D_SpriteNodeData* definition,
                                                       float spreadAngle, float expansionRate,
                                                       float firingPeriod, float velocity, float lifespan)
    : VX3D_ParticleEmitter(database, parent, name, definition, spreadAngle, expansionRate, lifespan,
                           velocity),
      m_timer(firingPeriod), m_firing_period(firingPeriod)
{
}

void VX3D_ParticleEmitter_Spray::GetBoundingPoints(DynArray<Vector3>&, const Matrix34&) {}

VX3D_ParticleEmitter* VX3D_ParticleEmitter_Spray::Clone(VX3D_Database* database, VX3D_Node* parent,
                                                        const char* name)
{
    auto* clone = new (std::nothrow)
        VX3D_ParticleEmitter_Spray(database, parent, name, m_pDefinition, m_spread_angle, m_expansion_rate,
                                   m_firing_period, m_velocity, m_lifespan);
    if (clone)
        clone->m_pTemplate = this;
    return clone;
}

void VX3D_ParticleEmitter_Spray::Update(float dt)
{
    // The rate speeds up the countdown: dt 0.1 at rate 2 takes off 0.2. It also runs while
    // inactive, so an emitter switched on late can fire at once.
    m_timer -= dt * m_rate;
    if (!m_active || !(m_timer < 0.0f))
        return;
    AppendParticle(CreateParticle(VX3D_PARTICLE_SPRAY));
    // Restarts from the full period even if the append failed, so each update fires one particle
    // at most.
    m_timer = m_firing_period;
}
