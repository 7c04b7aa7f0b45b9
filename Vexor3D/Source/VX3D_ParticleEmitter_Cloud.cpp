// VX3D_ParticleEmitter_Cloud: fills the shared list up to its count.
#include "VX3D_ParticleEmitter_Cloud.h"

#include <new>

#include "Utilities/DynArray.h"
#include "VX3D_Particle.h"

// Keeps the shared particle list topped up to a fixed count instead of firing on a timer. Each
// render the inherited code calls Update, which adds random particles until the count is reached.
// Clones copy the settings and point back to the emitter they came from.
VX3D_ParticleEmitter_Cloud::VX3D_ParticleEmitter_Cloud(VX3D_Database* database, VX3D_Node* parent,
                                                       const char* name, VX3D_SpriteNodeData* definition,
                                                       float spreadAngle, float velocity, float expansionRate,
                                                       float lifespan, u32 particleCount, float cloudRadius)
    : VX3D_ParticleEmitter(database, parent, name, definition, spreadAngle, expansionRate, lifespan,
                           velocity),
      m_particle_count(particleCount), m_cloud_radius(cloudRadius)
{
}

void VX3D_ParticleEmitter_Cloud::GetBoundingPoints(DynArray<Vector3>& points, const Matrix34& toRoot)
{
    const float r = m_cloud_radius;
    const int n = points.GetCount();
    // Grows by two in one step, with n as the old count. If that fails, no points are added.
    if (!points.SetSize(n + 2))
        return;
    points[n] = TransformPoint(Vector3(-r, -r, -r), toRoot);
    points[n + 1] = TransformPoint(Vector3(r, r, r), toRoot);
}

VX3D_ParticleEmitter* VX3D_ParticleEmitter_Cloud::Clone(VX3D_Database* database, VX3D_Node* parent,
                                                        const char* name)
{
    // This constructor takes velocity before expansion rate, unlike the spray's. Both are floats,
    // so a swap would compile unnoticed.
    auto* clone = new (std::nothrow)
        VX3D_ParticleEmitter_Cloud(database, parent, name, m_pDefinition, m_spread_angle, m_velocity,
                                   m_expansion_rate, m_lifespan, m_particle_count, m_cloud_radius);
    if (clone)
        clone->m_pTemplate = this;
    return clone;
}

void VX3D_ParticleEmitter_Cloud::Update(float)
{
    VX3D_List<VX3D_Particle>* list = GetSharedParticleList();
    if (!list)
        return;
    // With a count of 8 and 5 particles in the list, three are created. Particles from other
    // emitters in the same list count too.
    while (m_active && static_cast<u32>(list->GetCount()) < m_particle_count)
    {
        // Out of memory: stop rather than spin.
        if (!AppendParticle(CreateParticle(VX3D_PARTICLE_RANDOM)))
            break;
    }
}
