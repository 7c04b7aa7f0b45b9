// Draw calls: checks, the state snapshot for the rasteriser, vertex decoding
// from the FVF layout (every fetch inside what the buffer holds), and
// primitive assembly for lists, strips and fans of triangles, lines and
// points.
//
// Pre-transformed vertices (D3DFVF_XYZRHW) are decoded here; untransformed
// vertices and vertex shaders go through vertex processing and clipping
// first (Direct3D8_VertexProcessing.cpp) and come back to the same assembly.
#include <algorithm>
#include <cstring>

#include "Platform/Direct3D8/Direct3D8_Internal.h"
#include "Platform/Direct3D8/Direct3D8_VertexProcessing.h"

namespace vxd3d8 {

// A draw call takes the device mutex, checks its arguments and hands a byte range to
// DecodeAndDraw, which fills m_raster_vertices, snapshots the render states into a DrawState and
// records primitives into m_tiles. Pixels are produced later, when FinishDrawing executes the
// recording; here that happens when the recording grows past its limits or a bound texture's
// sampler copy is about to change. Vertex slots, state slots and primitives refer to each other by
// index within one recording, so the state is built before anything of the draw is added, and a
// flush comes after its last primitive. The mutex is recursive because FinishDrawing locks it
// again while a draw call already holds it.
typedef std::lock_guard<std::recursive_mutex> Guard;

namespace {

// Copies the bytes instead of casting the pointer, since a vertex stride or offset need not keep
// floats aligned.
inline float LoadFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

inline DWORD LoadDword(const uint8_t* p)
{
    DWORD d;
    std::memcpy(&d, p, 4);
    return d;
}

// Output order is red, green, blue, alpha, each scaled to 0..1. For example 0x80FF0000 gives 1, 0,
// 0 and 128/255, about 0.502. Alpha needs no mask because the shift leaves just the top byte of
// the 32-bit value.
void ColourToFloats(DWORD argb, float* out)
{
    const float s = 1.0f / 255.0f;
    out[0] = (float)((argb >> 16) & 0xFF) * s;
    out[1] = (float)((argb >> 8) & 0xFF) * s;
    out[2] = (float)(argb & 0xFF) * s;
    out[3] = (float)(argb >> 24) * s;
}

// Reduces a filter to the two kinds kept in StageState: anisotropic and higher values become
// linear, while none and point both become point.
DWORD NormaliseFilter(DWORD f) { return f >= D3DTEXF_LINEAR ? D3DTEXF_LINEAR : D3DTEXF_POINT; }

// Mip filter: none, point, or linear for linear and every value above it.
DWORD NormaliseMipFilter(DWORD f) { return f == D3DTEXF_NONE ? D3DTEXF_NONE : NormaliseFilter(f); }

// Any operation other than disable and select-argument-2 counts as reading argument 1, so an
// unfamiliar operation is taken to need its inputs. OpReadsArg2 mirrors this.
bool OpReadsArg1(DWORD op) { return op != D3DTOP_DISABLE && op != D3DTOP_SELECTARG2; }
bool OpReadsArg2(DWORD op) { return op != D3DTOP_DISABLE && op != D3DTOP_SELECTARG1; }
// The mask strips modifier bits, so a complemented or alpha-replicated texture argument still
// counts as the texture.
bool Selects(DWORD arg, DWORD source) { return (arg & D3DTA_SELECTMASK) == source; }

// True when the colour or alpha half of the stage takes the source through an argument its
// operation reads. Operations that use a source implicitly, such as blending by texture alpha, are
// not seen here; BuildDrawState tests for them separately.
bool StageReads(const StageState& s, DWORD source)
{
    return (OpReadsArg1(s.colorOp) && Selects(s.colorArg1, source)) ||
           (OpReadsArg2(s.colorOp) && Selects(s.colorArg2, source)) ||
           (OpReadsArg1(s.alphaOp) && Selects(s.alphaArg1, source)) ||
           (OpReadsArg2(s.alphaOp) && Selects(s.alphaArg2, source));
}

// Recorded work beyond this is drawn before the frame ends, to bound its memory.
constexpr size_t MAX_RECORDED_VERTICES = 1u << 18;   // about 20 MB
// Both limits are compared after a whole draw has been recorded, so a single large draw can pass
// them before it is flushed.
constexpr size_t MAX_RECORDED_PRIMITIVES = 1u << 19;

// Number of stream entries, vertices or indices, that the primitives consume. Four triangles take
// 12 entries as a list but 6 as a strip or fan, because neighbours share two vertices.
UINT VerticesFor(D3DPRIMITIVETYPE type, UINT primitives)
{
    switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
    }
}

} // namespace

HRESULT Device::CheckDrawable(D3DPRIMITIVETYPE type, UINT primitiveCount, UINT* vertexCount)
{
    // The primitive types are consecutive values, so this range test leaves VerticesFor with types
    // it has a case for.
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDCALL;
    if (!m_in_scene) return D3DERR_INVALIDCALL;
    // Keeps the count arithmetic inside 32 bits: the largest accepted triangle list needs 3 x
    // 16777215 = 50331645 entries.
    if (primitiveCount > 0x00FFFFFF) return D3DERR_INVALIDCALL;
    *vertexCount = VerticesFor(type, primitiveCount);
    return D3D_OK;
}

// Copies what the rasteriser needs out of the device states, so later state changes do not affect
// a recorded draw. Returns false when there is no valid target or the clip rectangle is empty;
// DecodeAndDraw treats that as a successful draw of nothing. It may flush earlier recorded work,
// so it has to run before DrawAssembled adds this draw's state and vertices.
bool Device::BuildDrawState(DrawState& st)
{
    Surface* target = AsSurface(m_render_target);
    if (!target || !target->IsValid()) return false;
    const DWORD* rs = m_render_states;
    st.target = target->Bits();
    st.targetPitch = target->Pitch();
    st.targetFormat = target->Format();
    st.targetBpp = target->BytesPerPixel();

    Surface* depth = AsSurface(m_depth_target);
    const bool depthOn = depth && depth->IsValid() && rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    st.depth = depthOn ? reinterpret_cast<uint16_t*>(depth->Bits()) : nullptr;
    // Surface pitch is in bytes while the depth pointer steps in 16-bit values, hence the halving:
    // 1280 bytes become 640 entries.
    st.depthPitch = depthOn ? depth->Pitch() / 2 : 0;
    st.zTest = depthOn;
    st.zWrite = depthOn && rs[D3DRS_ZWRITEENABLE] != 0;
    st.zFunc = rs[D3DRS_ZFUNC];

    st.clipX0 = (int)m_viewport.X;
    st.clipY0 = (int)m_viewport.Y;
    // The right and bottom edges are exclusive. A viewport at X 100 with width 640 on a 640-wide
    // target covers columns 100 to 639.
    st.clipX1 = std::min<int>((int)(m_viewport.X + m_viewport.Width), target->Width());
    st.clipY1 = std::min<int>((int)(m_viewport.Y + m_viewport.Height), target->Height());
    // A depth surface smaller than the target narrows the rectangle too, otherwise depth accesses
    // would run past its rows or columns.
    if (depthOn) {
        st.clipX1 = std::min(st.clipX1, depth->Width());
        st.clipY1 = std::min(st.clipY1, depth->Height());
    }
    if (st.clipX0 >= st.clipX1 || st.clipY0 >= st.clipY1) return false;

    st.cullMode = rs[D3DRS_CULLMODE];
    st.fillMode = (rs[D3DRS_FILLMODE] >= D3DFILL_POINT && rs[D3DRS_FILLMODE] <= D3DFILL_SOLID) ? rs[D3DRS_FILLMODE]
                                                                                            : D3DFILL_SOLID;
    st.flatShade = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    st.lastPixel = rs[D3DRS_LASTPIXEL] != 0;

    st.stageCount = 0;
    st.needCoords[0] = st.needCoords[1] = false;
    bool readsSpecular = false;
    bool readsFactor = false;
    for (int s = 0; s < RASTER_STAGES; ++s) {
        const DWORD* ts = m_stage_states[s];
        // The first stage with a disabled colour operation ends the cascade, so stages after it
        // are ignored and stageCount covers a run without gaps.
        if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        StageState& stage = st.stages[s];
        stage.colorOp = ts[D3DTSS_COLOROP];
        stage.colorArg1 = ts[D3DTSS_COLORARG1];
        stage.colorArg2 = ts[D3DTSS_COLORARG2];
        stage.alphaOp = ts[D3DTSS_ALPHAOP];
        stage.alphaArg1 = ts[D3DTSS_ALPHAARG1];
        stage.alphaArg2 = ts[D3DTSS_ALPHAARG2];
        // The low word is the coordinate set and the high word holds generation flags, which are
        // dropped here. Set 1 is kept; any other number falls back to set 0.
        stage.coordSet = (ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF) == 1 ? 1 : 0;
        stage.addressU = ts[D3DTSS_ADDRESSU];
        stage.addressV = ts[D3DTSS_ADDRESSV];
        stage.border = ts[D3DTSS_BORDERCOLOR];
        stage.magFilter = NormaliseFilter(ts[D3DTSS_MAGFILTER]);
        stage.minFilter = NormaliseFilter(ts[D3DTSS_MINFILTER]);
        stage.mipFilter = NormaliseMipFilter(ts[D3DTSS_MIPFILTER]);
        stage.usesTexture = StageReads(stage, D3DTA_TEXTURE) || stage.colorOp == D3DTOP_BLENDTEXTUREALPHA ||
                            stage.alphaOp == D3DTOP_BLENDTEXTUREALPHA;
        readsSpecular = readsSpecular || StageReads(stage, D3DTA_SPECULAR);
        // Any argument naming the factor, read or not, gets it filled in.
        readsFactor = readsFactor || Selects(stage.colorArg1, D3DTA_TFACTOR) || Selects(stage.colorArg2, D3DTA_TFACTOR) ||
                      Selects(stage.alphaArg1, D3DTA_TFACTOR) || Selects(stage.alphaArg2, D3DTA_TFACTOR) ||
                      stage.colorOp == D3DTOP_BLENDFACTORALPHA || stage.alphaOp == D3DTOP_BLENDFACTORALPHA;
        stage.hasTexture = false;
        stage.levelCount = 0;
        // A stage without a texture still stays in the cascade, with hasTexture false and no
        // levels, so its operation is applied all the same.
        Texture* texture = AsTexture(m_textures[s]);
        if (texture && texture->LevelCount() > 0) {
            // The first level drawn: the larger of the texture's LOD and the stage's most detailed mip level.
            int first = (int)std::max<DWORD>(texture->GetLOD(), ts[D3DTSS_MAXMIPLEVEL]);
            // Clamps to the smallest level so that at least one remains. With three levels, LOD 1
            // and a most detailed level of 3, the maximum is 3 and the clamp gives 2.
            first = std::min(first, texture->LevelCount() - 1);
            for (int l = first; l < texture->LevelCount() && stage.levelCount < RASTER_MAX_LEVELS; ++l) {
                // The dirty test and flush must come before Texels() is called below, because that
                // call is what refreshes the copy that recorded draws point to.
                Surface* level = texture->Level(l);
                // Recorded draws may still read the sampler's copy that is about to be refreshed.
                if (level->TexelsDirty()) FinishDrawing();
                stage.levels[stage.levelCount++] = TextureLevelView{level->Texels(), level->Width(), level->Height()};
            }
            stage.hasTexture = true;
        }
        // A coordinate set is requested only if some stage both reads its texture and has one
        // bound.
        if (stage.usesTexture && stage.hasTexture) st.needCoords[stage.coordSet] = true;
        ++st.stageCount;
    }
    float tf[4];
    ColourToFloats(rs[D3DRS_TEXTUREFACTOR], tf);
    for (int k = 0; k < 4; ++k)
        st.tfactor[k] = tf[k];
    st.wrap[0] = rs[D3DRS_WRAP0];
    st.wrap[1] = rs[D3DRS_WRAP1];

    st.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
    st.alphaFunc = rs[D3DRS_ALPHAFUNC];
    st.alphaRef = (int)(rs[D3DRS_ALPHAREF] & 0xFF);
    st.srcBlend = rs[D3DRS_SRCBLEND];
    st.dstBlend = rs[D3DRS_DESTBLEND];
    st.blendOp = rs[D3DRS_BLENDOP];
    // One x source + zero x destination is no blend at all: keep the plain write path.
    st.blend = rs[D3DRS_ALPHABLENDENABLE] != 0 &&
               !(st.srcBlend == D3DBLEND_ONE && st.dstBlend == D3DBLEND_ZERO && st.blendOp == D3DBLENDOP_ADD);
    st.specular = rs[D3DRS_SPECULARENABLE] != 0;
    st.colorWriteMask = rs[D3DRS_COLORWRITEENABLE] & 0xF;
    st.needDiffuse = true;
    st.needSpecular = st.specular || readsSpecular;
    st.needFactor = readsFactor;
    return true;
}

// Fills m_raster_vertices with count vertices starting at vertex first, so slot 0 is that vertex
// and not the start of the buffer. The layout must be pre-transformed, as DecodeAndDraw ensures:
// the first 16 bytes are read as x, y, z and rhw. Missing diffuse becomes opaque white and missing
// specular becomes black.
HRESULT Device::DecodeVertices(const uint8_t* bytes, size_t available, UINT first, UINT count, UINT stride)
{
    const VertexFormat layout = DecodeVertexFormat(m_vertex_shader);
    // A stride below the layout size would make vertices overlap, and a zero stride would read one
    // vertex repeatedly; both are refused.
    if (stride < layout.size || stride == 0) return D3DERR_INVALIDCALL;
    // The last vertex must end inside what the caller gave.
    if (count > 0 && ((uint64_t)first + count - 1) * stride + layout.size > available) return D3DERR_INVALIDCALL;
    // The vector is reused between draws, and its new size is the bound DrawAssembled tests slots
    // against. A count of 0 leaves it empty, so no primitive passes that test.
    m_raster_vertices.resize(count);
    for (UINT i = 0; i < count; ++i) {
        const uint8_t* p = bytes + (size_t)(first + i) * stride;
        RasterVertex& v = m_raster_vertices[i];
        v.x = LoadFloat(p);
        v.y = LoadFloat(p + 4);
        v.z = LoadFloat(p + 8);
        v.rhw = LoadFloat(p + 12);
        if (layout.diffuse >= 0)
            ColourToFloats(LoadDword(p + layout.diffuse), v.c);
        else
            v.c[0] = v.c[1] = v.c[2] = v.c[3] = 1.0f;
        if (layout.specular >= 0) {
            float s[4];
            ColourToFloats(LoadDword(p + layout.specular), s);
            v.s[0] = s[0];
            v.s[1] = s[1];
            v.s[2] = s[2];
        } else {
            v.s[0] = v.s[1] = v.s[2] = 0.0f;
        }
        LoadTexcoords(layout, p, v.t);
    }
    return D3D_OK;
}

// Turns the vertices in m_raster_vertices into recorded primitives. With indices null, the k-th
// stream entry is slot k; otherwise the index value minus indexOffset is the slot. A primitive
// with a slot outside the decoded range is skipped and the rest of the draw continues.
void Device::DrawAssembled(const DrawState& st, D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* indices,
                           bool indices32, UINT indexOffset)
{
    const UINT available = (UINT)m_raster_vertices.size();
    // The draw is recorded: its state and vertices copied, its primitives drawn by the tiles later.
    const uint32_t stateSlot = m_tiles.AddState(st);
    // Slots are local to this draw, while recorded primitives index the shared vertex list. If
    // base is 500, slot 3 is stored as 503.
    const uint32_t base = m_tiles.AddVertices(m_raster_vertices.data(), m_raster_vertices.size());
    auto record = [&](PrimitiveKind kind, UINT a, UINT b, UINT c, UINT f, bool drawLast) {
        RecordedPrimitive p;
        p.v[0] = base + a;
        p.v[1] = base + b;
        p.v[2] = base + c;
        p.flat = base + f;
        p.state = stateSlot;
        p.kind = kind;
        p.drawLast = drawLast ? 1 : 0;
        m_tiles.AddPrimitive(p);
    };
    // Slot of the k-th vertex of the primitive stream; out-of-range indices give `available`.
    auto slot = [&](UINT k) -> UINT {
        // With indexOffset 10, index 16 gives slot 6. An index of 7 would wrap around in the
        // unsigned subtraction, so it is mapped to the first invalid slot instead.
        if (!indices) return k;
        const UINT value = ReadIndex(indices, indices32, k);
        const UINT s = value - indexOffset;
        return value < indexOffset ? available : s;
    };
    auto valid = [&](UINT a) { return a < available; };

    switch (type) {
    case D3DPT_TRIANGLELIST:
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        for (UINT p = 0; p < primitiveCount; ++p) {
            // f: the vertex whose colours a flat-shaded triangle takes.
            UINT a, b, c, f;
            if (type == D3DPT_TRIANGLELIST) {
                a = slot(3 * p);
                b = slot(3 * p + 1);
                c = slot(3 * p + 2);
                f = a;
            } else if (type == D3DPT_TRIANGLESTRIP) {
                // Every second triangle of a strip is reversed to keep one winding.
                a = slot(p);
                b = slot(p + 1);
                c = slot(p + 2);
                // The flat-shading vertex is taken before the swap. Triangle 1 of an unindexed
                // strip has slots 1, 2, 3 and is recorded as 2, 1, 3, but still takes its flat
                // colour from slot 1.
                f = a;
                if (p & 1) std::swap(a, b);
            } else {
                // Each fan triangle shares slot 0 and takes its flat colour from its second
                // vertex: triangle 1 is 0, 2, 3 with the colour of 2.
                a = slot(0);
                b = slot(p + 1);
                c = slot(p + 2);
                f = b;
            }
            if (valid(a) && valid(b) && valid(c)) record(PRIM_TRIANGLE, a, b, c, f, false);
        }
        break;
    case D3DPT_LINELIST:
    case D3DPT_LINESTRIP:
        for (UINT p = 0; p < primitiveCount; ++p) {
            const UINT a = type == D3DPT_LINELIST ? slot(2 * p) : slot(p);
            const UINT b = type == D3DPT_LINELIST ? slot(2 * p + 1) : slot(p + 1);
            // The third vertex repeats the second so that all three references stay valid. The
            // last-pixel state travels with the line, because the rasteriser sees it as drawLast.
            if (valid(a) && valid(b)) record(PRIM_LINE, a, b, b, a, st.lastPixel);
        }
        break;
    case D3DPT_POINTLIST:
        for (UINT p = 0; p < primitiveCount; ++p) {
            const UINT a = slot(p);
            if (valid(a)) record(PRIM_POINT, a, a, a, a, false);
        }
        break;
    default:
        break;
    }
    // A frame too large to keep: draw what it has so far.
    if (m_tiles.VertexCount() > MAX_RECORDED_VERTICES || m_tiles.PrimitiveCount() > MAX_RECORDED_PRIMITIVES)
        FinishDrawing();
}

// Executes the recorded primitives, and does nothing when the recording is empty. Call it before
// changing memory that recorded draws still read.
void Device::FinishDrawing()
{
    Guard lock(m_mutex);
    if (!m_tiles.Empty()) m_tiles.Execute(RasterThreadCount());
}

HRESULT Device::DecodeAndDraw(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* bytes, size_t available,
                              UINT first, UINT count, UINT stride, const uint8_t* indices, bool indices32,
                              UINT indexOffset)
{
    // A lost device, an empty call or vertices the rasteriser does not take draw nothing and succeed.
    if (IsLost() || primitiveCount == 0) return D3D_OK;
    // The low bit is tested first because an odd value is a vertex shader handle, not a vertex
    // format that DecodeVertexFormat could interpret.
    if ((m_vertex_shader & 1) || !DecodeVertexFormat(m_vertex_shader).pretransformed)
        return ProcessAndDraw(type, primitiveCount, bytes, available, first, count, stride, indices, indices32,
                              indexOffset);
    // Decoding precedes the state snapshot, so a bad stride or range is reported even when the
    // clip rectangle would leave nothing to draw.
    const HRESULT hr = DecodeVertices(bytes, available, first, count, stride);
    if (FAILED(hr)) return hr;
    DrawState st;
    if (BuildDrawState(st)) DrawAssembled(st, type, primitiveCount, indices, indices32, indexOffset);
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount)
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::DrawPrimitive);
    if (FAILED(injected)) return injected;
    UINT vertexCount = 0;
    HRESULT hr = CheckDrawable(PrimitiveType, PrimitiveCount, &vertexCount);
    if (FAILED(hr)) return hr;
    // The cast yields null both for an unbound stream and for a resource of another type, so one
    // test covers both.
    VertexBuffer* vb = dynamic_cast<VertexBuffer*>(m_stream);
    if (!vb || vb->IsLocked()) return D3DERR_INVALIDCALL;
    return DecodeAndDraw(PrimitiveType, PrimitiveCount, vb->Data(), vb->Size(), StartVertex, vertexCount,
                         m_stream_stride, nullptr, false, 0);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT MinIndex, UINT NumVertices, UINT StartIndex,
                                     UINT PrimitiveCount)
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::DrawIndexedPrimitive);
    if (FAILED(injected)) return injected;
    UINT indexCount = 0;
    HRESULT hr = CheckDrawable(PrimitiveType, PrimitiveCount, &indexCount);
    if (FAILED(hr)) return hr;
    VertexBuffer* vb = dynamic_cast<VertexBuffer*>(m_stream);
    IndexBuffer* ib = dynamic_cast<IndexBuffer*>(m_indices);
    if (!vb || !ib || vb->IsLocked() || ib->IsLocked()) return D3DERR_INVALIDCALL;
    const bool wide = ib->FormatOrFVF() == D3DFMT_INDEX32;
    // Computed in 64 bits so that a large StartIndex cannot wrap and slip under the buffer size.
    // StartIndex 6 with 12 16-bit indices needs 36 bytes.
    const uint64_t indexBytes = ((uint64_t)StartIndex + indexCount) * (wide ? 4u : 2u);
    if (indexBytes > ib->Size()) return D3DERR_INVALIDCALL;
    // Decodes just the declared vertex range and passes MinIndex as the index offset. With base
    // vertex 100 and MinIndex 10, decoding starts at vertex 110; index 12 becomes slot 2, which is
    // vertex 112.
    return DecodeAndDraw(PrimitiveType, PrimitiveCount, vb->Data(), vb->Size(), m_base_vertex + MinIndex, NumVertices,
                         m_stream_stride, ib->Data() + (size_t)StartIndex * (wide ? 4 : 2), wide, MinIndex);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount, const void* pVertexStreamZeroData,
                                UINT VertexStreamZeroStride)
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::DrawPrimitiveUP);
    if (FAILED(injected)) return injected;
    UINT vertexCount = 0;
    HRESULT hr = CheckDrawable(PrimitiveType, PrimitiveCount, &vertexCount);
    if (FAILED(hr)) return hr;
    // Checked before the stream is released, so a call refused here leaves the bindings as they
    // were. Errors found later, while decoding, come after the unbinding.
    if (!pVertexStreamZeroData) return D3DERR_INVALIDCALL;
    // As documented, stream 0 is unbound by a draw from user memory.
    if (m_stream) m_stream->Release();
    m_stream = nullptr;
    m_stream_stride = 0;
    // The caller gives no buffer size, so it is derived from the vertex count and stride. The
    // range check in DecodeVertices then amounts to the stride being large enough.
    const size_t bytes = (size_t)vertexCount * VertexStreamZeroStride;
    return DecodeAndDraw(PrimitiveType, PrimitiveCount, static_cast<const uint8_t*>(pVertexStreamZeroData), bytes, 0,
                         vertexCount, VertexStreamZeroStride, nullptr, false, 0);
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertexIndices,
                                       UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat,
                                       const void* pVertexStreamZeroData, UINT VertexStreamZeroStride)
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::DrawIndexedPrimitive);
    if (FAILED(injected)) return injected;
    UINT indexCount = 0;
    HRESULT hr = CheckDrawable(PrimitiveType, PrimitiveCount, &indexCount);
    if (FAILED(hr)) return hr;
    // These checks also precede the unbinding below, and restricting the format to the two index
    // types lets the final call treat anything not 32-bit as 16-bit.
    if (!pIndexData || !pVertexStreamZeroData ||
        (IndexDataFormat != D3DFMT_INDEX16 && IndexDataFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    if (m_stream) m_stream->Release();
    m_stream = nullptr;
    m_stream_stride = 0;
    // The index buffer is unbound along with stream 0, and clearing the pointer after Release
    // keeps the reference from being released twice.
    if (m_indices) m_indices->Release();
    m_indices = nullptr;
    // User memory holds vertices MinVertexIndex .. MinVertexIndex + NumVertexIndices - 1.
    const size_t bytes = ((size_t)MinVertexIndex + NumVertexIndices) * VertexStreamZeroStride;
    (void)indexCount;
    // The vertex pointer is the address of vertex 0, so decoding starts MinVertexIndex vertices
    // in. With MinVertexIndex 4, index 6 becomes slot 2, which is vertex 6 of the caller's array.
    return DecodeAndDraw(PrimitiveType, PrimitiveCount, static_cast<const uint8_t*>(pVertexStreamZeroData), bytes,
                         MinVertexIndex, NumVertexIndices, VertexStreamZeroStride,
                         static_cast<const uint8_t*>(pIndexData), IndexDataFormat == D3DFMT_INDEX32, MinVertexIndex);
}

} // namespace vxd3d8
