// VX3D_ParticleEmitter: what the three emitter kinds share: the type by
// template, the VXM payload, the shared particle list and drawing.
#include "VX3D_ParticleEmitter.h"

#include <new>

#include "VX3D_BinaryFileStream.h"
#include "VX3D_Device.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Instance.h"
#include "VX3D_Particle.h"

// An emitter is either a template or a clone that points to one, and that pointer alone decides
// its type. Rendering first lets the concrete kind's Update create particles, then draws the
// shared list. That list belongs to the current instance or, without one, to the engine, so
// particles are not owned by the emitter that fired them.
VX3D_ParticleEmitter::VX3D_ParticleEmitter(VX3D_Database* database, VX3D_Node* parent, const char* name,
                                           VX3D_SpriteNodeData* definition, float spreadAngle,
                                           float expansionRate, float lifespan, float velocity)
    : VX3D_Node(database, parent, name, true), m_colour(COLOUR_WHITE), m_pDefinition(definition),
      m_spread_angle(spreadAngle), m_expansion_rate(expansionRate), m_velocity(velocity), m_lifespan(lifespan)
{
}

VX3D_ElementType VX3D_ParticleEmitter::GetType() const
{
    return m_pTemplate ? VX3D_TYPE_PARTICLE_EMITTER : VX3D_TYPE_PARTICLE_EMITTER_TEMPLATE;
}

// A clone stores only its template's name, not its settings. A template writes a null name.
void VX3D_ParticleEmitter::Save(VX3D_BinaryFileStream* stream)
{
    if (stream)
        stream->WriteString(m_pTemplate ? m_pTemplate->GetName() : nullptr);
}

VX3D_List<VX3D_Particle>* VX3D_ParticleEmitter::GetSharedParticleList()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine)
        return nullptr;
    if (VX3D_Instance* instance = engine->GetCurrentInstance())
        return &instance->GetParticles();
    return &engine->GetFreeParticles();
}

// Takes ownership even on failure: a particle the list refuses is deleted, so the caller must not
// use it after a false return. Null is accepted, which lets CreateParticle's result be passed
// straight in.
bool VX3D_ParticleEmitter::AppendParticle(VX3D_Particle* particle)
{
    if (!particle)
        return false;
    VX3D_List<VX3D_Particle>* list = GetSharedParticleList();
    if (!list || !list->AddTail(particle))
    {
        delete particle;
        return false;
    }
    return true;
}

// Returns null for an unknown kind or when memory runs out. The particle's constructor reads the
// current world matrix, so this belongs inside rendering.
VX3D_Particle* VX3D_ParticleEmitter::CreateParticle(int kind)
{
    switch (kind)
    {
    case VX3D_PARTICLE_RANDOM:
        return new (std::nothrow) RandomParticle(this);
    case VX3D_PARTICLE_SPRAY:
        return new (std::nothrow) SprayParticle(this);
    case VX3D_PARTICLE_STRAIGHT:
        return new (std::nothrow) StraightParticle(this, GetFiringBeamLength());
    default:
        return nullptr;
    }
}

void VX3D_ParticleEmitter::Render()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine)
        return;
    // Comes before the device check, so emitters keep running without a device, and new particles
    // are drawn in the same frame.
    Update(engine->GetFrameDelta());
    VX3D_List<VX3D_Particle>* list = GetSharedParticleList();
    VX3D_Device* device = engine->GetCurrentDevice();
    if (!list || !device)
        return;
    for (VX3D_ListEntry* e = list->GetHeadEntry(); e; e = e->m_pNext)
        device->DrawParticle(VX3D_List<VX3D_Particle>::GetItem(e));
}
