// VX3D_ParticleEmitter_Spray: fires one SprayParticle every firing period.
#pragma once

#include "VX3D_ParticleEmitter.h"

class VX3D_ParticleEmitter_Spray : public VX3D_ParticleEmitter
{
public:
    VX3D_ParticleEmitter_Spray(VX3D_Database* database, VX3D_Node* parent, const char* name,
                               VX3D_SpriteNodeData* definition, float spreadAngle, float expansionRate,
                               float firingPeriod, float velocity, float lifespan);

    void GetBoundingPoints(DynArray<Vector3>& points, const Matrix34& toRoot) override;
    VX3D_ParticleEmitter* Clone(VX3D_Database* database, VX3D_Node* parent, const char* name) override;
    // Timer runs down by dt x rate; at most one particle per update.
    void Update(float dt) override;

    float GetFiringPeriod() const { return m_firing_period; }
    float GetTimer() const { return m_timer; }

private:
    float m_timer;         // seconds to the next particle
    float m_firing_period; // seconds
    float m_rate = 1.0f;   // timer speed; nothing changes it
};
