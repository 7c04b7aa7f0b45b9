// VX3D_ChunkManager: owns every debris chunk. The engine makes one at
// initialisation and deletes it at shut-down; it advances the chunks at the
// start of each frame (Update) and the device draws them in its translucent
// flush (Render). Instances and the 3D font hand models over with
// AddNodeChunks, which cuts every mesh of a node tree into chunks.
#pragma once

#include "Math/Colour.h"
#include "Math/Math3D.h"
#include "VX3D_List.h"

class VX3D_Chunk;
class VX3D_Database;
class VX3D_Mesh;
class VX3D_Node;

// Tuning of the debris.
struct VX3D_ChunkTuning
{
    int m_max_chunks = 3000;        // more than this: the oldest goes before a new one
    float m_lifetime = 3.0f;        // mean seconds
    float m_lifetime_spread = 1.0f; // +- seconds
    float m_spin = 4.0f;            // max radians per second per axis
    float m_speed = 200.0f;         // max units per second
    float m_radius_factor = 0.6f;   // chunk radius per database radius
    float m_edge_factor = 0.7f;     // subdivision edge limit per chunk radius
    float m_emitter_chance = 0.02f; // at detail level 4 with emitters allowed
};
extern const VX3D_ChunkTuning g_ChunkTuning;

struct VX3D_ChunkEntry
{
    bool m_owned;
    VX3D_Chunk* m_pChunk;
};

class VX3D_ChunkManager
{
public:
    VX3D_ChunkManager();
    virtual ~VX3D_ChunkManager();

    VX3D_ChunkManager(const VX3D_ChunkManager&) = delete;
    VX3D_ChunkManager& operator=(const VX3D_ChunkManager&) = delete;

    // Breaks every visible mesh of the tree under node into chunks, each mesh
    // placed where it is drawn: its own and its ancestors' local matrices
    // (down from node), then matrix. budget: faces to use, -1 for
    // all. Returns the budget left (0 once used up). vector and extra are
    // carried along and not read.
    int AddNodeChunks(const VX3D_Colour& teamColour, VX3D_Node* node, const Vector3* vector, int budget,
                      const Matrix34& matrix, const Vector3& extra, int emitterFlag);
    // One mesh; returns the faces used (0 with budget -1).
    int BuildChunksFromMesh(const VX3D_Colour& teamColour, VX3D_Mesh* mesh, const Vector3* vector, int budget,
                            const Matrix34& matrix, const Vector3& extra, int emitterFlag);

    void Update(float dt);
    void Render();
    // Deletes every chunk (the engine's ClearChunks).
    void RemoveAll();

    int GetChunkCount() const { return m_count; }
    VX3D_List<VX3D_ChunkEntry>& GetEntries() { return m_entries; }
    VX3D_Database* GetDatabase() const { return m_pDatabase; }

private:
    int Walk(const VX3D_Colour& teamColour, VX3D_Node* node, const Vector3* vector, int budget,
             const Matrix34& matrix, const Vector3& extra, int emitterFlag, int depth);
    void RemoveEntry(VX3D_ListEntry* entry);

    VX3D_List<VX3D_ChunkEntry> m_entries; // creation order; entries owned
    int m_count = 0;
    VX3D_Database* m_pDatabase = nullptr; // "chunk_db", owned: the chunks' emitters
};
