// Device state: render and texture-stage states with their documented
// defaults, transforms, viewport, material, lights, bound textures, streams
// and indices, vertex shaders and their constants. Everything is stored and
// returned exactly; the rasteriser reads what it draws with.
#include <cstring>

#include "Platform/Direct3D8/Direct3D8_Internal.h"

namespace vxd3d8 {

// Holds the Device's state and hands it back through setter and getter pairs. The interface
// methods below take this lock for their whole body, so a value is checked and stored, or read, as
// one step. The mutex is recursive, so a thread that already holds it can call another of these
// methods without blocking itself. Many of the setters first ask CheckCall, and a failure code
// from it is returned before the arguments are looked at or the state is touched. SetDefaultStates
// takes no lock itself and gives the states, transforms, viewport, material, lights and shader
// constants their starting values.
typedef std::lock_guard<std::recursive_mutex> Guard;

namespace {

// Render states are stored as DWORDs, so a float setting is kept as its bit pattern, not
// converted: 1.0f becomes 0x3F800000, where a cast would give 1. The memcpy reads the bits without
// breaking aliasing rules.
DWORD FloatBits(float f)
{
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

void Identity(D3DMATRIX& m)
{
    std::memset(&m, 0, sizeof(m));
    m._11 = m._22 = m._33 = m._44 = 1.0f;
}

// Shader handles have bit 0 set and sit above every FVF code.
constexpr DWORD SHADER_HANDLE_BASE = 0x10001;

} // namespace

// Resets values only: bound textures, the stream, the indices and the created shaders stay as they
// are, so their references are neither taken nor released here.
void Device::SetDefaultStates()
{
    // Clearing the whole array first means that a state without a line below starts as 0 and not
    // as whatever was there before.
    std::memset(m_render_states, 0, sizeof(m_render_states));
    DWORD* rs = m_render_states;
    // Depth testing starts on only if the device was asked to make its own depth buffer, so
    // m_params must be filled in before this runs.
    rs[D3DRS_ZENABLE] = m_params.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_ALPHATESTENABLE] = FALSE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAREF] = 0;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGTABLEMODE] = D3DFOG_NONE;
    rs[D3DRS_FOGSTART] = FloatBits(0.0f);
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = 0xFFFFFFFF;
    rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_FOGVERTEXMODE] = D3DFOG_NONE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_SOFTWAREVERTEXPROCESSING] = (m_behaviour & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(0.0f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    rs[D3DRS_PATCHSEGMENTS] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    // One bit per colour channel; 0xF lets red, green, blue and alpha all be written.
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;

    for (DWORD s = 0; s < MAX_STAGES; ++s) {
        DWORD* ts = m_stage_states[s];
        std::memset(ts, 0, sizeof(m_stage_states[s]));
        // Only stage 0 starts active. The other stages are disabled, so by default a single
        // texture is multiplied with the current colour.
        ts[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Stage s reads texture coordinate set s until told otherwise.
        ts[D3DTSS_TEXCOORDINDEX] = s;
        ts[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        ts[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        ts[D3DTSS_MAXANISOTROPY] = 1;
        ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }

    Identity(m_view);
    Identity(m_projection);
    for (D3DMATRIX& m : m_texture_transforms)
        Identity(m);
    for (D3DMATRIX& m : m_world)
        Identity(m);
    // The viewport covers the whole back buffer, so the buffer has to exist before this call;
    // without one the viewport is stored as 0 by 0.
    const DWORD w = m_back_buffer ? (DWORD)m_back_buffer->Width() : 0;
    const DWORD h = m_back_buffer ? (DWORD)m_back_buffer->Height() : 0;
    m_viewport = D3DVIEWPORT8{0, 0, w, h, 0.0f, 1.0f};
    std::memset(&m_material, 0, sizeof(m_material));
    m_lights.clear();
    // Zero names no created shader, since those handles are odd.
    m_vertex_shader = 0;
    std::memset(m_shader_constants, 0, sizeof(m_shader_constants));
}

// ---------------------------------------------------------------------------
// Transforms, viewport, material, lights
// ---------------------------------------------------------------------------

namespace {

// Maps a transform number to the matrix that holds it, so that set, get and multiply accept
// exactly the same numbers. World matrices take 256 to 511: state 258 gives world[2]. The result
// points into the device's own storage and is to be used only while the lock is held; nullptr
// means the number is unknown.
D3DMATRIX* TransformSlot(D3DTRANSFORMSTATETYPE state, D3DMATRIX& view, D3DMATRIX& projection, D3DMATRIX* textures,
                         D3DMATRIX* world)
{
    if (state == D3DTS_VIEW) return &view;
    if (state == D3DTS_PROJECTION) return &projection;
    if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) return &textures[state - D3DTS_TEXTURE0];
    if (state >= 256 && state < 512) return &world[state - 256];
    return nullptr;
}

} // namespace

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix)
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::SetTransform);
    if (FAILED(injected)) return injected;
    D3DMATRIX* slot = TransformSlot(State, m_view, m_projection, m_texture_transforms, m_world);
    // An unknown state and a null matrix are refused alike, before anything is written.
    if (!slot || !pMatrix) return D3DERR_INVALIDCALL;
    *slot = *pMatrix;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix)
{
    Guard lock(m_mutex);
    D3DMATRIX* slot = TransformSlot(State, m_view, m_projection, m_texture_transforms, m_world);
    if (!slot || !pMatrix) return D3DERR_INVALIDCALL;
    *pMatrix = *slot;
    return D3D_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix)
{
    Guard lock(m_mutex);
    D3DMATRIX* slot = TransformSlot(State, m_view, m_projection, m_texture_transforms, m_world);
    if (!slot || !pMatrix) return D3DERR_INVALIDCALL;
    // The given matrix applies first: slot := M x slot.
    D3DMATRIX out;
    // The product is built in a separate matrix because each row of the result still needs all
    // rows of the old slot; writing in place would mix new values into later sums.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += pMatrix->m[r][k] * slot->m[k][c];
            out.m[r][c] = sum;
        }
    *slot = out;
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* pViewport)
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::SetViewport);
    if (FAILED(injected)) return injected;
    if (!pViewport || !m_render_target) return D3DERR_INVALIDCALL;
    // The cast is unchecked and relies on m_render_target always being one of this library's
    // Surface objects.
    const Surface* target = static_cast<const Surface*>(m_render_target);
    // The sums are done in 64 bits so that they can't wrap: X = 0xFFFFFFFF with Width = 2 would
    // come to 1 in 32 bits and pass the test below.
    const uint64_t right = (uint64_t)pViewport->X + pViewport->Width;
    const uint64_t bottom = (uint64_t)pViewport->Y + pViewport->Height;
    // The edges are exclusive, so a viewport may end exactly at the target's border: on a target
    // 640 wide, X = 600 with Width = 40 is accepted and Width = 41 is refused.
    if (pViewport->Width == 0 || pViewport->Height == 0 || right > (uint64_t)target->Width() ||
        bottom > (uint64_t)target->Height())
        return D3DERR_INVALIDCALL;
    // Written as a negated condition so that a NaN depth, for which every comparison is false, is
    // refused too. MinZ equal to MaxZ is allowed.
    if (!(pViewport->MinZ >= 0.0f && pViewport->MaxZ <= 1.0f && pViewport->MinZ <= pViewport->MaxZ))
        return D3DERR_INVALIDCALL;
    m_viewport = *pViewport;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* pViewport)
{
    Guard lock(m_mutex);
    if (!pViewport) return D3DERR_INVALIDCALL;
    *pViewport = m_viewport;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* pMaterial)
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::SetMaterial);
    if (FAILED(injected)) return injected;
    if (!pMaterial) return D3DERR_INVALIDCALL;
    // The colours and power are copied as given, without clamping or range checks.
    m_material = *pMaterial;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL8* pMaterial)
{
    Guard lock(m_mutex);
    if (!pMaterial) return D3DERR_INVALIDCALL;
    *pMaterial = m_material;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD Index, const D3DLIGHT8* pLight)
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::SetLight);
    if (FAILED(injected)) return injected;
    // Only the type is checked, against the range from point to directional; position, range and
    // the other fields are stored as they come.
    if (!pLight || pLight->Type < D3DLIGHT_POINT || pLight->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
    // A new index starts disabled, while an existing one has only its description replaced, so
    // changing a lit light does not switch it off.
    auto it = m_lights.find(Index);
    if (it == m_lights.end())
        m_lights[Index] = LightSlot{*pLight, FALSE};
    else
        it->second.light = *pLight;
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD Index, D3DLIGHT8* pLight)
{
    Guard lock(m_mutex);
    auto it = m_lights.find(Index);
    // An index that neither SetLight nor LightEnable has created is an error here, not a default
    // light.
    if (!pLight || it == m_lights.end()) return D3DERR_INVALIDCALL;
    *pLight = it->second.light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD Index, BOOL Enable)
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::LightEnable);
    if (FAILED(injected)) return injected;
    // The lookup creates the light for an unknown index whatever Enable says, so even disabling it
    // makes later GetLight and GetLightEnable calls succeed for that index.
    auto it = m_lights.find(Index);
    if (it == m_lights.end()) {
        // Enabling a light that was never set makes the default one: white, directional, along +z.
        D3DLIGHT8 light;
        std::memset(&light, 0, sizeof(light));
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
        // The iterator of the new entry replaces the end iterator, so the line that stores the
        // flag works for both cases.
        it = m_lights.emplace(Index, LightSlot{light, FALSE}).first;
    }
    // Any non-zero value is stored as TRUE, so GetLightEnable returns 1 after a call with 5.
    it->second.enabled = Enable ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD Index, BOOL* pEnable)
{
    Guard lock(m_mutex);
    auto it = m_lights.find(Index);
    if (!pEnable || it == m_lights.end()) return D3DERR_INVALIDCALL;
    *pEnable = it->second.enabled;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Render and texture-stage states, textures
// ---------------------------------------------------------------------------

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value)
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::SetRenderState);
    if (FAILED(injected)) return injected;
    // This keeps the array index in range; 0 is not a valid state number. The value itself is not
    // checked, so readers of the array must cope with any DWORD.
    if ((DWORD)State >= MAX_RENDER_STATES || State == 0) return D3DERR_INVALIDCALL;
    m_render_states[State] = Value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue)
{
    Guard lock(m_mutex);
    if ((DWORD)State >= MAX_RENDER_STATES || State == 0 || !pValue) return D3DERR_INVALIDCALL;
    *pValue = m_render_states[State];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value)
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::SetTextureStageState);
    if (FAILED(injected)) return injected;
    // Both indices are checked before use, as m_stage_states is a plain two-dimensional array. As
    // with render states, any value is accepted.
    if (Stage >= MAX_STAGES || (DWORD)Type >= MAX_TSS || Type == 0) return D3DERR_INVALIDCALL;
    m_stage_states[Stage][Type] = Value;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue)
{
    Guard lock(m_mutex);
    if (Stage >= MAX_STAGES || (DWORD)Type >= MAX_TSS || Type == 0 || !pValue) return D3DERR_INVALIDCALL;
    *pValue = m_stage_states[Stage][Type];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture)
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::SetTexture);
    if (FAILED(injected)) return injected;
    if (Stage >= MAX_STAGES) return D3DERR_INVALIDCALL;
    // A null texture is fine and unbinds the stage; any other pointer must be one that AsTexture
    // recognises.
    if (pTexture && !AsTexture(pTexture)) return D3DERR_INVALIDCALL;
    // The device keeps a reference on what is bound.
    if (pTexture) pTexture->AddRef();
    // The old texture is released only after the new one has gained its reference. If both are the
    // same object and the device holds its last reference, the count goes 1, 2, 1; the other order
    // would reach 0 and destroy it.
    if (m_textures[Stage]) m_textures[Stage]->Release();
    m_textures[Stage] = pTexture;
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD Stage, IDirect3DBaseTexture8** ppTexture)
{
    Guard lock(m_mutex);
    if (Stage >= MAX_STAGES || !ppTexture) return D3DERR_INVALIDCALL;
    *ppTexture = m_textures[Stage];
    // The caller gets a reference of its own and has to release it. An empty stage gives null with
    // D3D_OK.
    if (*ppTexture) (*ppTexture)->AddRef();
    return D3D_OK;
}

HRESULT Device::ValidateDevice(DWORD* pNumPasses)
{
    Guard lock(m_mutex);
    if (!pNumPasses) return D3DERR_INVALIDCALL;
    *pNumPasses = 1;
    // Fails when two neighbouring stages are both active and the higher one is 2 or above: stages
    // 0 and 1 pass, while 1 and 2 together do not. The pass count has already been set to 1 by
    // then, also on failure.
    for (DWORD s = 2; s < MAX_STAGES; ++s)
        if (m_stage_states[s][D3DTSS_COLOROP] != D3DTOP_DISABLE && m_stage_states[s - 1][D3DTSS_COLOROP] != D3DTOP_DISABLE)
            return D3DERR_TOOMANYOPERATIONS;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Vertex shaders, streams, indices
// ---------------------------------------------------------------------------

HRESULT Device::CreateVertexShader(const DWORD* pDeclaration, const DWORD* pFunction, DWORD* pHandle, DWORD)
{
    Guard lock(m_mutex);
    // Cleared before any check, so a caller that passes a handle pointer sees 0 after every
    // failure.
    if (pHandle) *pHandle = 0;
    HRESULT injected = CheckCall(D3D8Call::CreateVertexShader);
    if (FAILED(injected)) return injected;
    if (!pDeclaration || !pHandle) return D3DERR_INVALIDCALL;
    // A card without vs.1.1 refuses shaders unless a test allows them.
    if (!D3D8_GetConfig().allowVertexShaders && (CapsFor(m_adapter, m_type).VertexShaderVersion & 0xFFFF) < 0x0101)
        return D3DERR_INVALIDCALL;
    // The shader is built in this local record and moved into m_shaders only once everything has
    // decoded, so a refused shader leaves no entry and uses up no handle.
    VertexShaderRecord record;
    // Token lists end with 0xFFFFFFFF (declaration) and 0x0000FFFF (function); cap their length.
    const size_t limit = 1u << 16;
    // The end token is stored too, before the test for it. The cap counts it: a list whose 65536th
    // token is the end mark is accepted, and one that has none by then is refused.
    for (size_t i = 0; i < limit; ++i) {
        record.declaration.push_back(pDeclaration[i]);
        if (pDeclaration[i] == 0xFFFFFFFFu) break;
        if (i + 1 == limit) return D3DERR_INVALIDCALL;
    }
    // The function is optional. Without one the record holds just a declaration, and hasFunction
    // tells the two kinds apart.
    if (pFunction) {
        for (size_t i = 0; i < limit; ++i) {
            record.function.push_back(pFunction[i]);
            if (pFunction[i] == 0x0000FFFFu) break;
            if (i + 1 == limit) return D3DERR_INVALIDCALL;
        }
    }
    // Decoded once here, so that drawing never parses tokens; malformed tokens refuse the shader.
    if (!DecodeVertexShaderDeclaration(record.declaration.data(), record.declaration.size(), record.decoded))
        return D3DERR_INVALIDCALL;
    record.hasFunction = pFunction != nullptr;
    if (record.hasFunction &&
        !DecodeVertexShaderFunction(record.function.data(), record.function.size(), record.program))
        return D3DERR_INVALIDCALL;
    // Steps of 2 from an odd base keep bit 0 set, the mark SetVertexShader looks for: a counter of
    // 3 gives 0x10007. Deleting a shader does not turn the counter back, so its handle is not
    // given out again straight away.
    const DWORD handle = SHADER_HANDLE_BASE + 2 * (m_next_shader++);
    m_shaders[handle] = std::move(record);
    *pHandle = handle;
    return D3D_OK;
}

HRESULT Device::SetVertexShader(DWORD Handle)
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::SetVertexShader);
    if (FAILED(injected)) return injected;
    // An odd handle must name a created shader; an even one is taken as an FVF code.
    if (Handle & 1) {
        auto it = m_shaders.find(Handle);
        if (it == m_shaders.end()) return D3DERR_INVALIDCALL;
        // Constants of the declaration are loaded when the shader is set.
        for (const auto& c : it->second.decoded.constants)
            std::memcpy(m_shader_constants[c.first], c.second.data(), 16);
    } else if (Handle & ~(DWORD)0xFFFF) {
        // FVF codes fit in 16 bits, so an even handle such as 0x10002 is neither kind.
        return D3DERR_INVALIDCALL;
    }
    // Reached only when the handle was accepted; a refused one leaves the current shader and the
    // constants as they were.
    m_vertex_shader = Handle;
    return D3D_OK;
}

HRESULT Device::GetVertexShader(DWORD* pHandle)
{
    Guard lock(m_mutex);
    if (!pHandle) return D3DERR_INVALIDCALL;
    *pHandle = m_vertex_shader;
    return D3D_OK;
}

HRESULT Device::DeleteVertexShader(DWORD Handle)
{
    Guard lock(m_mutex);
    auto it = m_shaders.find(Handle);
    if (it == m_shaders.end()) return D3DERR_INVALIDCALL;
    m_shaders.erase(it);
    // Deleting the current shader falls back to 0, so m_vertex_shader never keeps a handle whose
    // record was just erased. Constants it loaded stay in their registers.
    if (m_vertex_shader == Handle) m_vertex_shader = 0;
    return D3D_OK;
}

HRESULT Device::SetVertexShaderConstant(DWORD Register, const void* pConstantData, DWORD ConstantCount)
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::SetVertexShaderConstant);
    if (FAILED(injected)) return injected;
    // The count is compared with the room left after Register instead of adding the two, as the
    // sum could wrap. Register is tested first, which keeps the subtraction from going below zero.
    if (!pConstantData || Register >= MAX_SHADER_CONSTANTS || ConstantCount > MAX_SHADER_CONSTANTS - Register)
        return D3DERR_INVALIDCALL;
    // A register is four floats, 16 bytes, and the registers lie one after another, so one copy
    // fills them all. A count of 0 copies nothing.
    std::memcpy(m_shader_constants[Register], pConstantData, (size_t)ConstantCount * 16);
    return D3D_OK;
}

HRESULT Device::GetVertexShaderConstant(DWORD Register, void* pConstantData, DWORD ConstantCount)
{
    Guard lock(m_mutex);
    if (!pConstantData || Register >= MAX_SHADER_CONSTANTS || ConstantCount > MAX_SHADER_CONSTANTS - Register)
        return D3DERR_INVALIDCALL;
    std::memcpy(pConstantData, m_shader_constants[Register], (size_t)ConstantCount * 16);
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData, UINT Stride)
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::SetStreamSource);
    if (FAILED(injected)) return injected;
    // Only stream 0 exists here. The dynamic_cast refuses buffers that are not this library's own
    // class; null is allowed and unbinds the stream.
    if (StreamNumber != 0 || (pStreamData && !dynamic_cast<VertexBuffer*>(pStreamData))) return D3DERR_INVALIDCALL;
    // Taken before the old buffer is released, for the same reason as in SetTexture: setting the
    // bound buffer again must not destroy it.
    if (pStreamData) pStreamData->AddRef();
    if (m_stream) m_stream->Release();
    m_stream = pStreamData;
    m_stream_stride = Stride;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8** ppStreamData, UINT* pStride)
{
    Guard lock(m_mutex);
    if (StreamNumber != 0 || !ppStreamData || !pStride) return D3DERR_INVALIDCALL;
    *ppStreamData = m_stream;
    // The caller owns this extra reference. With no stream bound it gets null, the stored stride
    // and D3D_OK.
    if (m_stream) m_stream->AddRef();
    *pStride = m_stream_stride;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer8* pIndexData, UINT BaseVertexIndex)
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::SetIndices);
    if (FAILED(injected)) return injected;
    if (pIndexData && !dynamic_cast<IndexBuffer*>(pIndexData)) return D3DERR_INVALIDCALL;
    if (pIndexData) pIndexData->AddRef();
    if (m_indices) m_indices->Release();
    m_indices = pIndexData;
    // Stored with the buffer and not checked against any vertex count, as the stream may be set
    // later.
    m_base_vertex = BaseVertexIndex;
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer8** ppIndexData, UINT* pBaseVertexIndex)
{
    Guard lock(m_mutex);
    if (!ppIndexData || !pBaseVertexIndex) return D3DERR_INVALIDCALL;
    *ppIndexData = m_indices;
    if (m_indices) m_indices->AddRef();
    *pBaseVertexIndex = m_base_vertex;
    return D3D_OK;
}

} // namespace vxd3d8
