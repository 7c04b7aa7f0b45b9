// VX3D_Workspace: the scratch arrays, batch control and clipped-face output of
// the software mesh path. The buffer side is VX3D_WorkspaceDirectX8.
#include "VX3D_Workspace.h"

#include <cstring>
#include <new>

#include "VX3D_Camera.h"
#include "VX3D_Clip.h"
#include "VX3D_Device.h"
#include "VX3D_DrawingState.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Util.h"
#include "VX3D_VertexLighting_Group.h"
#include "VX3D_ZSort.h"

namespace
{

// Sizes the scratch arrays for a mesh, opens and restarts batches, and turns clipped triangles
// into screen-space fans. Reserve comes first, as it fixes the array capacities and the batch
// size; BeginBatch then locks a vertex and an index range, where the write cursors start.
// AddClipped reads clip positions and packed colours by vertex number, clips and projects the
// triangle, and either hands it to the Z sorter or appends it at the cursors. When a fan does not
// fit, RestartBatch unlocks, draws and locks again through the buffer methods of the derived
// class.
constexpr uint32_t kFaceStep = 1500;
// Capacities grow in whole steps from their present value, so slightly larger meshes do not
// reallocate each time: 3001 vertices on an empty workspace give room for 6000.
constexpr uint32_t kVertexStep = 3000;
// A triangle cut by all six planes has up to nine corners, a fan of seven
// triangles: every batch keeps room for one such polygon beyond its faces, so
// that a clipped face always fits a fresh batch, however few faces a mesh has.
constexpr uint32_t kClippedPolygonRoom = 21;

// Gives null instead of throwing, which is what Reserve tests for. Plain number arrays come back
// uninitialised.
template <class T> T* NewArray(uint32_t n)
{
    return new (std::nothrow) T[n];
}

// The pointer is nulled because Reserve and the destructor may both free the same array, and
// deleting null does nothing.
template <class T> void FreeArray(T*& p)
{
    delete[] p;
    p = nullptr;
}

// Screen mapping of one clip vertex: perspective divide, then the viewport.
template <class Out, class In> inline void ToScreen(Out* out, const In& in, const float viewport[4])
{
    // The caller must have ruled out w <= 0, since this divides without a test.
    const float rhw = 1.0f / in.w;
    // The scale is the extent minus one, so x/w from 0 to 1 covers the first to the last pixel:
    // with a left edge of 0 and a width of 640, x = 1 and w = 2 give 0.5 * 639 = 319.5.
    out->x = rhw * in.x * (viewport[2] - 1.0f) + viewport[0];
    out->y = rhw * in.y * (viewport[3] - 1.0f) + viewport[1];
    out->z = rhw * in.z;
    out->rhw = rhw;
    out->diffuse = in.diffuse;
    out->u = in.u;
    out->v = in.v;
}

const float kDefaultViewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};

} // namespace

VX3D_Workspace::VX3D_Workspace(uint32_t alwaysFlush)
    : m_vertex_base(nullptr), m_vertex_factors(nullptr), m_sort_depth(0.0f), m_face_capacity(0),
      m_index_capacity(0), m_vertex_capacity(0), m_clip_positions(nullptr), m_screen_positions(nullptr),
      m_clip_codes(nullptr), m_reference_counts(nullptr), m_index_write(nullptr), m_vertex_write(nullptr),
      m_face_centres(nullptr), m_batch_vertex_counter(0), m_batch_indices(nullptr), m_index_base(nullptr),
      m_diffuse_sums(nullptr), m_specular_sums(nullptr), m_uvs(nullptr), m_packed_diffuse(nullptr),
      m_packed_specular(nullptr), m_ambient(COLOUR_WHITE), m_diffuse(COLOUR_WHITE), m_specular(COLOUR_WHITE),
      m_specular_power(1.0f), m_visibility(nullptr), m_clip_unions(nullptr), m_inside_masks(nullptr),
      m_reserved_vertices(0), m_batch_size(0), m_always_flush(alwaysFlush), m_batch_specular(false),
      m_pass_flush(nullptr), m_pass_flush_context(nullptr)
{
}

VX3D_Workspace::~VX3D_Workspace()
{
    FreeFaceArrays();
    FreeVertexArrays();
}

// Frees only what is sized by the face count; the vertex arrays grow separately, so Reserve can
// replace one group and keep the other.
void VX3D_Workspace::FreeFaceArrays()
{
    FreeArray(m_visibility);
    FreeArray(m_clip_unions);
    FreeArray(m_inside_masks);
    FreeArray(m_face_centres);
}

void VX3D_Workspace::FreeVertexArrays()
{
    FreeArray(m_vertex_factors);
    FreeArray(m_clip_positions);
    FreeArray(m_screen_positions);
    FreeArray(m_clip_codes);
    FreeArray(m_reference_counts);
    FreeArray(m_batch_indices);
    FreeArray(m_diffuse_sums);
    FreeArray(m_specular_sums);
    FreeArray(m_uvs);
    FreeArray(m_packed_diffuse);
    FreeArray(m_packed_specular);
}

// Returns true only when the face arrays were replaced, even if that allocation failed; growth of
// the vertex arrays alone returns false. Pointers into an earlier batch are dropped, so a new
// BeginBatch must follow.
bool VX3D_Workspace::Reserve(uint32_t faces, uint32_t vertices)
{
    // Three vertices and three indices per face, plus room for one clipped polygon: 100 faces ask
    // for 321. The limit to the real capacity follows at the end.
    m_batch_size = 3 * faces + kClippedPolygonRoom;
    m_vertex_base = nullptr;
    m_index_base = nullptr;
    m_index_write = nullptr;
    m_vertex_write = nullptr;
    m_batch_vertex_counter = 0;
    bool grew = false;

    if (faces > m_face_capacity)
    {
        grew = true;
        FreeFaceArrays();
        uint32_t capacity = m_face_capacity;
        // Starts from the old capacity, so 1501 faces after 1500 give 3000, and an index capacity
        // of 9000.
        while (capacity < faces)
            capacity += kFaceStep;
        m_visibility = NewArray<uint32_t>(capacity);
        m_clip_unions = NewArray<uint32_t>(capacity);
        m_inside_masks = NewArray<uint32_t>(capacity);
        m_face_centres = NewArray<Vector3>(capacity);
        if (!m_visibility || !m_clip_unions || !m_inside_masks || !m_face_centres)
        {
            VX3D_Error("VX3D_Workspace: out of memory for %u faces", capacity);
            // One failed array drops the whole group: with the capacity at 0 no count refers to a
            // missing array, and the next Reserve tries again.
            FreeFaceArrays();
            capacity = 0;
        }
        m_face_capacity = capacity;
        m_index_capacity = 3 * capacity;
    }
    m_reserved_vertices = vertices;
    // With bit 0 set, each batch asks for the entire capacity, so it can only be appended to an
    // untouched ring.
    if (m_always_flush & 1u)
        m_batch_size = m_index_capacity;

    if (vertices > m_vertex_capacity)
    {
        FreeVertexArrays();
        uint32_t capacity = m_vertex_capacity;
        while (capacity < vertices)
            capacity += kVertexStep;
        m_vertex_factors = NewArray<float>(capacity);
        m_clip_positions = NewArray<Vector4>(capacity);
        m_screen_positions = NewArray<Vector4>(capacity);
        m_clip_codes = NewArray<uint32_t>(capacity);
        m_reference_counts = NewArray<uint32_t>(capacity);
        m_batch_indices = NewArray<uint16_t>(capacity);
        m_diffuse_sums = NewArray<VX3D_Colour>(capacity);
        m_specular_sums = NewArray<VX3D_Colour>(capacity);
        m_uvs = NewArray<Vector2>(capacity);
        m_packed_diffuse = NewArray<uint32_t>(capacity);
        m_packed_specular = NewArray<uint32_t>(capacity);
        if (!m_vertex_factors || !m_clip_positions || !m_screen_positions || !m_clip_codes ||
            !m_reference_counts || !m_batch_indices || !m_diffuse_sums || !m_specular_sums || !m_uvs ||
            !m_packed_diffuse || !m_packed_specular)
        {
            VX3D_Error("VX3D_Workspace: out of memory for %u vertices", capacity);
            FreeVertexArrays();
            capacity = 0;
        }
        m_vertex_capacity = capacity;
    }

    // What could not be had is not used: the counts stay within the arrays.
    const uint32_t clearFaces = faces < m_face_capacity ? faces : m_face_capacity;
    const uint32_t clearVertices = vertices < m_vertex_capacity ? vertices : m_vertex_capacity;
    // The guard keeps memset away from a null array when nothing was reserved or the allocation
    // failed.
    if (clearFaces)
        std::memset(m_visibility, 0, clearFaces * sizeof(uint32_t));
    if (clearVertices)
        std::memset(m_reference_counts, 0, clearVertices * sizeof(uint32_t));
    // The extra polygon room can exceed the capacity: 1500 faces ask for 4521, but the buffers
    // hold 4500.
    if (m_batch_size > m_index_capacity)
        m_batch_size = m_index_capacity;
    if (m_reserved_vertices > m_vertex_capacity)
        m_reserved_vertices = m_vertex_capacity;
    return grew;
}

// Returns 0 when both locks succeeded and 1 when either failed. After a failure the cursors equal
// their bases, so the batch counts as empty, and a buffer that did lock still has its base set for
// UnlockBuffers.
int VX3D_Workspace::BeginBatch(bool specular)
{
    // Filling bytes with 0xFF makes each 16-bit entry 0xFFFF, so nothing carries over from the
    // previous batch, whose vertex numbering ends here.
    if (m_reserved_vertices)
        std::memset(m_batch_indices, 0xFF, m_reserved_vertices * sizeof(uint16_t));
    m_vertex_base = nullptr;
    m_index_base = nullptr;
    m_batch_specular = specular;
    void* vertices = nullptr;
    void* indices = nullptr;
    // The vertex lock goes before the index lock because the Direct3D 8 version may create all
    // buffers during it.
    LockVertexBuffer(specular, m_batch_size, &vertices);
    m_vertex_base = static_cast<uint8_t*>(vertices);
    LockIndexBuffer(m_batch_size, &indices);
    m_index_base = static_cast<uint16_t*>(indices);
    if (!m_vertex_base || !m_index_base)
    {
        m_vertex_write = m_vertex_base;
        m_index_write = m_index_base;
        m_batch_vertex_counter = 0;
        return 1;
    }
    m_vertex_write = m_vertex_base;
    m_batch_vertex_counter = 0;
    m_index_write = m_index_base;
    return 0;
}

// Draws the current batch and opens another with the same vertex layout. Vertex numbers restart at
// 0, so indices from before the call must not be used after it. False means that there is nowhere
// to write.
bool VX3D_Workspace::RestartBatch()
{
    // Unlocking must come first: it works out the vertex count and start positions that Flush
    // draws with.
    UnlockBuffers();
    // A registered pass callback takes the place of the plain Flush and is then responsible for
    // drawing the batch.
    if (m_pass_flush)
        m_pass_flush(m_pass_flush_context);
    else
        Flush();
    return BeginBatch(m_batch_specular) == 0;
}

void VX3D_Workspace::SetLighting(const VX3D_LightingMaterial* material)
{
    VX3D_ASSERT_AT(material != nullptr, "VX3D_Workspace", 454);
    if (!material)
        return;
    m_specular_power = material->m_specular_power;
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    // The team colour replaces diffuse and specular and turns ambient black, but the specular
    // power still comes from the material.
    if (material->m_team && engine && engine->m_team_colour_enabled)
    {
        m_ambient = VX3D_Colour(0.0f, 0.0f, 0.0f);
        m_diffuse = engine->m_team_colour;
        m_specular = engine->m_team_colour;
    }
    else
    {
        m_ambient = material->m_ambient;
        m_diffuse = material->m_diffuse;
        m_specular = material->m_specular;
    }
}

namespace
{

// The shared body of the two clipped-triangle forms.
template <class ClipV, class ScreenV, int Stride>
void AddClipped(VX3D_Workspace* ws, const GroupFace* face, uint32_t clipUnion, const Vector2* uvOffset,
                const Vector2* uvs, bool specular)
{
    ClipV one[CLIP_BUFFER_VERTICES];
    ClipV two[CLIP_BUFFER_VERTICES];
    for (int i = 0; i < 3; ++i)
    {
        const uint32_t k = face->vertex[i];
        const uint32_t t = face->uv[i];
        // The three references are given up before any early return, so a dropped face releases
        // its vertices too. The test stops an unsigned count of 0 from wrapping.
        if (ws->m_reference_counts[k] != 0)
            --ws->m_reference_counts[k];
        const Vector4& p = ws->m_clip_positions[k];
        one[i].x = p.x;
        one[i].y = p.y;
        one[i].z = p.z;
        one[i].w = p.w;
        one[i].diffuse = ws->m_packed_diffuse[k];
        // The layout is chosen at compile time by size, so the plain form never touches a specular
        // field.
        if constexpr (sizeof(ClipV) == sizeof(ClipVertexSpecular))
            one[i].specular = ws->m_packed_specular[k];
        // Texture coordinates have their own index, so one position can carry different
        // coordinates on different faces.
        one[i].u = uvs[t].x + uvOffset->x;
        one[i].v = uvs[t].y + uvOffset->y;
    }
    ClipV* a = one;
    ClipV* b = two;
    int n = 3;
    if (clipUnion != 0)
    {
        if constexpr (sizeof(ClipV) == sizeof(ClipVertexSpecular))
            n = ClipPolygonSpecular(a, b, clipUnion, 3);
        else
            n = ClipPolygon(a, b, clipUnion, 3);
        if (n == 0)
            return;
    }
    // A vertex with w <= 0 left after clipping (no near plane asked for) is
    // never projected: the face is dropped.
    for (int i = 0; i < n; ++i)
    {
        // Written as a negated comparison so that a NaN w is rejected as well.
        if (!(a[i].w > 0.0f))
            return;
    }

    VX3D_Device* device = DrawingDevice();
    VX3D_Camera* camera = DrawingCamera();
    const float* viewport = camera ? camera->GetViewport() : kDefaultViewport;
    const bool sorted = device && device->NeedsZSort();
    // Sorted polygons skip the batch entirely and go to the sorter with the current sort depth.
    if (sorted)
    {
        VX3D_ZSort* sorter = device->GetZSort();
        VX3D_ZSortPolygon* record =
            sorter ? sorter->AllocPolygon(ws->m_sort_depth, uint32_t(n), specular) : nullptr;
        VX3D_ASSERT_AT(record != nullptr, "VX3D_Workspace", 424);
        if (!record)
            return;
        ScreenV* out = reinterpret_cast<ScreenV*>(record->GetVertices());
        for (int i = 0; i < n; ++i)
        {
            ToScreen(&out[i], a[i], viewport);
            if constexpr (sizeof(ClipV) == sizeof(ClipVertexSpecular))
                out[i].specular = a[i].specular;
        }
        // The record is added only once its vertices are filled in.
        sorter->AddPolygon(record);
        return;
    }

    // A fan of n corners has n - 2 triangles: 5 corners need 9 indices.
    const uint32_t indices = uint32_t(n - 2) * 3;
    if (!ws->HasRoom(uint32_t(n), indices))
    {
        // A clipped face may need more than its three vertices: draw what the
        // batch holds and go on in a new one.
        if (!ws->RestartBatch() || !ws->HasRoom(uint32_t(n), indices))
        {
            VX3D_Error("Workspace overflow.");
            return;
        }
    }
    ScreenV* out = reinterpret_cast<ScreenV*>(ws->m_vertex_write);
    for (int i = 0; i < n; ++i)
    {
        ToScreen(&out[i], a[i], viewport);
        if constexpr (sizeof(ClipV) == sizeof(ClipVertexSpecular))
            out[i].specular = a[i].specular;
    }
    // Indices count from the start of the batch, not of the buffer. With 12 vertices already
    // written, a quad gives 12, 13, 14 and 12, 14, 15.
    const uint16_t base = uint16_t(ws->m_batch_vertex_counter);
    uint16_t* index = ws->m_index_write;
    for (int k = 2; k < n; ++k)
    {
        *index++ = base;
        *index++ = uint16_t(base + k - 1);
        *index++ = uint16_t(base + k);
    }
    ws->m_index_write = index;
    ws->m_batch_vertex_counter += uint32_t(n);
    // The vertex cursor is a byte pointer, so it advances by the stride, which must match the size
    // of the screen vertex.
    ws->m_vertex_write += uint32_t(n) * Stride;
}

} // namespace

void VX3D_Workspace::AddClippedTriangle(const GroupFace* face, uint32_t clipUnion, const Vector2* uvOffset,
                                        const Vector2* uvs)
{
    AddClipped<ClipVertex, ScreenVertex, 28>(this, face, clipUnion, uvOffset, uvs, false);
}

void VX3D_Workspace::AddClippedTriangleSpecular(const GroupFace* face, uint32_t clipUnion,
                                                const Vector2* uvOffset, const Vector2* uvs)
{
    AddClipped<ClipVertexSpecular, ScreenVertexSpecular, 32>(this, face, clipUnion, uvOffset, uvs, true);
}
