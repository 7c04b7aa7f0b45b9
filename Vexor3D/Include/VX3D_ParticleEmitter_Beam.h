// VX3D_ParticleEmitter_Beam: aims its Z axis at a target instance and fires a
// StraightParticle every firing period; the particles die once they have
// travelled the distance to the target.
//
// Nothing in the engine sets the target; without one the beam neither aims
// nor fires (it has nothing to reach).
#pragma once

#include "VX3D_ParticleEmitter.h"

class VX3D_Instance;

class VX3D_ParticleEmitter_Beam : public VX3D_ParticleEmitter
{
public:
    VX3D_ParticleEmitter_Beam(VX3D_Database* database, VX3D_Node* parent, const char* name,
                              VX3D_SpriteNodeData* definition, float spreadAngle, float expansionRate,
                              float firingPeriod, float velocity);

    void GetBoundingPoints(DynArray<Vector3>& points, const Matrix34& toRoot) override;
    VX3D_ParticleEmitter* Clone(VX3D_Database* database, VX3D_Node* parent, const char* name) override;
    void Update(float dt) override;

    void SetTarget(VX3D_Instance* target) { m_pTarget = target; }
    VX3D_Instance* GetTarget() const { return m_pTarget; }
    float GetFiringPeriod() const { return m_firing_period; }
    float GetBeamLength() const { return m_beam_length; }

protected:
    float GetFiringBeamLength() const override { return m_beam_length; }

private:
    VX3D_Instance* m_pTarget = nullptr; // not owned
    float m_firing_period;              // seconds
    float m_timer;                      // seconds to the next particle
    float m_beam_length = 0.0f;         // distance to the target at the last update
};
