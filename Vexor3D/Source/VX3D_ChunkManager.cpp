// VX3D_ChunkManager: breaking node trees into chunks, advancing and drawing
// them, and the cap on their number.
#include "VX3D_ChunkManager.h"

#include <new>
#include <typeinfo>

#include "Utilities/DynArray.h"
#include "Utilities/SRandom.h"
#include "VX3D_Chunk.h"
#include "VX3D_ChunkMeshData.h"
#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Mesh.h"
#include "VX3D_ParticleEmitter.h"
#include "VX3D_StartupOptions.h"

// Breaks the meshes of a node tree into chunks that move, spin and expire on their own.
// AddNodeChunks walks the tree; a mesh's faces are copied once into shared data, then grouped into
// chunks that refer to it. Update moves and ages the chunks and Render draws them. The list and
// its separate count must change together, which is why removal goes through RemoveEntry. New
// entries join at the tail and the cap evicts at the head, so the oldest chunk goes first.
const VX3D_ChunkTuning g_ChunkTuning{};

namespace
{
const char* const EMITTER_NAMES[5] = {"chunk1", "chunk2", "chunk3", "chunk4", "chunk5"};
// Tree walks recurse per level; deeper trees are not descended further.
constexpr int MAX_WALK_DEPTH = 256;

// Compares addresses only and does not dereference the argument, so a pointer to an already
// deleted database can be tested. Without an engine the answer is false.
bool IsAliveDatabase(const VX3D_Database* database)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine || !database)
        return false;
    for (VX3D_Database* d = engine->GetFirstDatabase(); d; d = engine->GetNextDatabase(d))
    {
        if (d == database)
            return true;
    }
    return false;
}
} // namespace

VX3D_ChunkManager::VX3D_ChunkManager() = default;

VX3D_ChunkManager::~VX3D_ChunkManager()
{
    // Chunks first: their emitters live in "chunk_db".
    RemoveAll();
    ReleaseChunkWorkArrays();
    // The engine's list decides whether the database still exists; deleting one that is no longer
    // listed would free it twice.
    if (m_pDatabase && IsAliveDatabase(m_pDatabase))
        delete m_pDatabase;
    m_pDatabase = nullptr;
}

void VX3D_ChunkManager::RemoveEntry(VX3D_ListEntry* entry)
{
    // The record is read while the entry is still linked, because the entry must not be used after
    // Remove.
    VX3D_ChunkEntry* record = VX3D_List<VX3D_ChunkEntry>::GetItem(entry);
    m_entries.Remove(entry);
    --m_count;
    if (!record)
        return;
    // Chunks are deleted only when the record owns them, but the record itself goes either way.
    if (record->m_owned && record->m_pChunk)
    {
        // Someone deleted every database: the emitter went with "chunk_db".
        if (record->m_pChunk->m_pEmitter && !IsAliveDatabase(m_pDatabase))
            record->m_pChunk->m_pEmitter = nullptr;
        delete record->m_pChunk;
    }
    delete record;
}

void VX3D_ChunkManager::RemoveAll()
{
    while (VX3D_ListEntry* e = m_entries.GetHeadEntry())
        RemoveEntry(e);
    m_count = 0;
}

int VX3D_ChunkManager::AddNodeChunks(const VX3D_Colour& teamColour, VX3D_Node* node, const Vector3* vector,
                                     int budget, const Matrix34& matrix, const Vector3& extra,
                                     int emitterFlag)
{
    return Walk(teamColour, node, vector, budget, matrix, extra, emitterFlag, 0);
}

// Returns the budget left for the rest of the tree. With a budget of 10, a mesh of 6 faces leaves
// 4; a following mesh of 20 faces takes those 4 and the walk ends at 0. A budget of -1 means no
// limit: the mesh step then reports 0 used, so it stays -1 and does not stop the walk.
int VX3D_ChunkManager::Walk(const VX3D_Colour& teamColour, VX3D_Node* node, const Vector3* vector, int budget,
                            const Matrix34& matrix, const Vector3& extra, int emitterFlag, int depth)
{
    if (!node || depth > MAX_WALK_DEPTH)
        return budget;
    int remaining = budget;
    // A hidden node is not broken up itself, but its children are still visited. Only the
    // no-descent flag cuts off a subtree.
    if (!(node->GetFlags() & VX3D_NODE_HIDDEN))
    {
        if (VX3D_Mesh* mesh = dynamic_cast<VX3D_Mesh*>(node))
        {
            // The mesh gets the parent's matrix, not the product built for the children, because
            // BuildChunksFromMesh applies the local matrix itself.
            remaining -= BuildChunksFromMesh(teamColour, mesh, vector, remaining, matrix, extra, emitterFlag);
            if (remaining == 0)
                return 0;
        }
    }
    if (node->GetFlags() & VX3D_NODE_NO_DESCENT)
        return remaining;
    // The children are placed below this node, as the database pass draws them.
    Matrix34 below;
    Matrix34::Multiply(&below, *node->GetLocalMatrix(), matrix);
    for (VX3D_Node* child = node->GetFirstChild(); child; child = child->GetNextSibling())
    {
        remaining = Walk(teamColour, child, vector, remaining, below, extra, emitterFlag, depth + 1);
        if (remaining == 0)
            return 0;
    }
    return remaining;
}

int VX3D_ChunkManager::BuildChunksFromMesh(const VX3D_Colour& teamColour, VX3D_Mesh* mesh, const Vector3*,
                                           int budget, const Matrix34& matrix, const Vector3&,
                                           int emitterFlag)
{
    if (!mesh)
        return 0;
    Matrix34 world;
    Matrix34::Multiply(&world, *mesh->GetLocalMatrix(), matrix);
    const VX3D_Database* owner = mesh->GetDatabase();
    const float radius = g_ChunkTuning.m_radius_factor * (owner ? owner->m_bounding_radius : 0.0f);
    const int faceCount = static_cast<int>(mesh->GetFaceCount());
    const int limit = (budget == -1 || budget > faceCount) ? faceCount : (budget < 0 ? 0 : budget);

    VX3D_ChunkMeshData* data = new (std::nothrow) VX3D_ChunkMeshData();
    if (!data)
        return 0;
    const int n = data->CopyFromMesh(mesh, limit, g_ChunkTuning.m_edge_factor * radius);
    DynArray<u16> pool;
    // The pool holds the indices of faces not yet in a chunk. The loop below ends when it is
    // empty, so GrowChunk has to take at least one face per call.
    if (n > 0 && pool.SetSize(n))
    {
        for (int i = 0; i < n; ++i)
            pool[i] = static_cast<u16>(i);
    }

    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    const VX3D_StartupOptions* options = engine ? engine->GetStartupOptions() : nullptr;
    const bool emitters = emitterFlag != 0 && options && options->m_texture_detail == 4;
    DynArray<u16> faces;
    while (pool.GetCount() > 0)
    {
        // One eviction per added chunk is enough to stop the count growing once it has passed the
        // cap.
        if (m_count > g_ChunkTuning.m_max_chunks)
            RemoveEntry(m_entries.GetHeadEntry());
        faces.Clear();
        data->GrowChunk(&faces, &pool, radius);
        VX3D_Chunk* chunk = new (std::nothrow) VX3D_Chunk(teamColour, data, world, faces);
        if (!chunk)
            break;
        if (emitters && SRandom::RandomScaled(1.0f) < g_ChunkTuning.m_emitter_chance)
        {
            // The database is made on first need, and again if the old one was deleted elsewhere.
            if (!m_pDatabase || !IsAliveDatabase(m_pDatabase))
                m_pDatabase = new (std::nothrow) VX3D_Database("chunk_db");
            if (m_pDatabase)
            {
                chunk->m_pEmitter = VX3D_GraphicsEngine::CreateParticleEmitter(
                    m_pDatabase, nullptr, "chunk", EMITTER_NAMES[SRandom::Random(3)]);
            }
        }
        VX3D_ChunkEntry* record = new (std::nothrow) VX3D_ChunkEntry{true, chunk};
        if (!record || !m_entries.AddTail(record))
        {
            delete record;
            delete chunk;
            break;
        }
        ++m_count;
    }
    data->Release();
    return budget == -1 ? 0 : limit;
}

void VX3D_ChunkManager::Update(float dt)
{
    VX3D_ListEntry* e = m_entries.GetHeadEntry();
    while (e)
    {
        // The next link is read first, since RemoveEntry may end the life of this one.
        VX3D_ListEntry* next = e->m_pNext;
        VX3D_ChunkEntry* record = VX3D_List<VX3D_ChunkEntry>::GetItem(e);
        VX3D_Chunk* chunk = record ? record->m_pChunk : nullptr;
        if (chunk)
        {
            Matrix34 turned;
            Matrix34::ApplyAngularVelocity(&turned, chunk->m_matrix, chunk->m_spin.x, chunk->m_spin.y,
                                           chunk->m_spin.z, dt);
            // Only the turned axes are taken over. The position advances separately: a velocity of
            // 10 over 0.05 seconds moves the chunk by 0.5.
            chunk->m_matrix.X = turned.X;
            chunk->m_matrix.Y = turned.Y;
            chunk->m_matrix.Z = turned.Z;
            chunk->m_matrix.T += chunk->m_velocity * dt;
            chunk->m_lifetime -= dt;
            if (chunk->m_lifetime < 0.0f)
                RemoveEntry(e);
        }
        e = next;
    }
}

void VX3D_ChunkManager::Render()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_StartupOptions* options = engine ? engine->GetStartupOptions() : nullptr;
    // Dot3 materials draw chunks without bump mapping.
    const u8 dot3_off = options ? options->m_dot3_off : 0;
    if (options)
        options->m_dot3_off = 1;
    for (VX3D_ListEntry* e = m_entries.GetHeadEntry(); e; e = e->m_pNext)
    {
        VX3D_ChunkEntry* record = VX3D_List<VX3D_ChunkEntry>::GetItem(e);
        if (record && record->m_pChunk)
            record->m_pChunk->Render();
    }
    // The earlier value is put back rather than 0, so an option that was already set stays set.
    if (options)
        options->m_dot3_off = dot3_off;
}
