// VX3D_ParticleEmitter_Cloud: keeps the shared particle list filled with
// RandomParticles up to its particle count.
#pragma once

#include "Utilities/BaseTypes.h"
#include "VX3D_ParticleEmitter.h"

class VX3D_ParticleEmitter_Cloud : public VX3D_ParticleEmitter
{
public:
    VX3D_ParticleEmitter_Cloud(VX3D_Database* database, VX3D_Node* parent, const char* name,
                               VX3D_SpriteNodeData* definition, float spreadAngle, float velocity,
                               float expansionRate, float lifespan, u32 particleCount, float cloudRadius);

    // (-r, -r, -r) and (r, r, r), transformed.
    void GetBoundingPoints(DynArray<Vector3>& points, const Matrix34& toRoot) override;
    VX3D_ParticleEmitter* Clone(VX3D_Database* database, VX3D_Node* parent, const char* name) override;
    // Fills the whole shared list (whoever fired its particles) up to the count.
    void Update(float dt) override;
    float GetCloudRadius() const override { return m_cloud_radius; }
    u32 GetParticleCount() const { return m_particle_count; }

private:
    u32 m_particle_count;
    float m_cloud_radius;
};
