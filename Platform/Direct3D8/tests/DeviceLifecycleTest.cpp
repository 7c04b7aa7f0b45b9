// The device: the lost-device protocol and Reset, the scene bracket, state
// stored and returned exactly, vertex shaders, buffers and their locks,
// draws from buffers, reference counts, Present with gamma and the hardware
// cursor, CopyRects, injected failures.
#include <cstring>

#include "Platform/Win32/WindowSurface.h"
#include "support/D3D8TestSupport.h"

namespace d3d8test {
namespace {

// Drives a device through its public interface and checks results, reference counts and pixels.
// The DeviceTest base supplies the device, the Direct3D object, the window and the drawing
// helpers, and the tests add their own resources and release them. Global switches of the library
// simulate a lost device, make chosen calls fail and count live objects, so error paths run
// without real hardware trouble. Where a later step needs an earlier one to succeed, ASSERT ends
// the test; EXPECT records a failure and carries on.
class DeviceLifecycle : public DeviceTest {};

// Walks the states from Ok to Lost, then NotReset, then back to Ok through a successful Reset. The
// default-pool vertex buffer must be released on the way, while the managed texture is kept
// throughout to show that it does not block the reset.
TEST_F(DeviceLifecycle, LostDeviceRecoversThroughResetOnceDefaultPoolResourcesAreGone)
{
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(280, D3DUSAGE_WRITEONLY, TL_FVF, D3DPOOL_DEFAULT, &vb), D3D_OK);
    IDirect3DTexture8* managed = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
    D3DPRESENT_PARAMETERS pp;
    // Zeroing the structure first gives defined values to the fields not set below. The same
    // parameters serve every Reset in this test, so the differing results come from the device's
    // state and its live resources.
    std::memset(&pp, 0, sizeof(pp));
    pp.BackBufferWidth = W;
    pp.BackBufferHeight = H;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.hDeviceWindow = TestWindow();
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;

    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
    D3D8_SetLostState(D3D8LostState::Lost);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // The default-pool buffer is still alive here too, yet the answer is D3DERR_DEVICELOST: while
    // the device is lost, that result takes precedence over the complaint about resources.
    EXPECT_EQ(m_device->Reset(&pp), D3DERR_DEVICELOST);
    // Drawing on a lost device succeeds and does nothing.
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    m_device->SetVertexShader(TL_FVF);
    TLVertex tri[3] = {V(0, 0), V(10, 0), V(0, 10)};
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 28), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);

    // NotReset is the stage at which a reset may be tried. It now fails with D3DERR_INVALIDCALL
    // because of what is still held, no longer because of the lost state.
    D3D8_SetLostState(D3D8LostState::NotReset);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(m_device->Reset(&pp), D3DERR_INVALIDCALL); // the default-pool buffer still lives
    // A count of 0 shows that the failed resets took no lasting reference on the buffer.
    EXPECT_EQ(vb->Release(), 0u);
    // A reference held on the back buffer holds the reset up too.
    IDirect3DSurface8* bb = nullptr;
    ASSERT_EQ(m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    EXPECT_EQ(m_device->Reset(&pp), D3DERR_INVALIDCALL);
    bb->Release();
    // With the buffer and the back buffer reference both gone, the same call succeeds and clears
    // the lost state by itself; the test does not set it to Ok.
    ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(D3D8_GetLostState(), D3D8LostState::Ok);
    // Reset brings back the default states; managed resources survive.
    DWORD cull = 0;
    m_device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, (DWORD)D3DCULL_CCW);
    D3DSURFACE_DESC desc;
    EXPECT_EQ(managed->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(managed->Release(), 0u);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// Draws and EndScene need an open scene, and scenes do not nest. The refused calls inside the
// scene leave it open, which the final EndScene confirms.
TEST_F(DeviceLifecycle, SceneBracketRules)
{
    m_device->SetVertexShader(TL_FVF);
    TLVertex tri[3] = {V(0, 0), V(10, 0), V(0, 10)};
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 28), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->EndScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_device->BeginScene(), D3DERR_INVALIDCALL);
    // Inside the scene, one argument is wrong at a time while the rest match a valid draw: 20
    // bytes is less than the 28-byte vertex, then the data pointer is null, then 9 lies beyond the
    // last primitive type, the triangle fan at 6.
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 20), D3DERR_INVALIDCALL); // stride too small
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, 28), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->DrawPrimitiveUP((D3DPRIMITIVETYPE)9, 1, tri, 28), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->EndScene(), D3D_OK);
}

// Writes each kind of state and reads it back. Structures and float arrays are compared byte for
// byte, so even a rounding of the last bit would fail.
TEST_F(DeviceLifecycle, StateIsStoredAndReturnedExactly)
{
    D3DMATRIX m;
    // Most of these values have no exact binary form, so a conversion on the way in or out would
    // show up.
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = 0.1f * (float)i - 0.7f;
    // Covers each branch of the transform lookup. D3DTS_WORLD is world matrix 0, and
    // D3DTS_WORLDMATRIX(3) checks that the index into the world array is used.
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE1, D3DTS_WORLDMATRIX(3)}) {
        ASSERT_EQ(m_device->SetTransform(t, &m), D3D_OK);
        D3DMATRIX back;
        ASSERT_EQ(m_device->GetTransform(t, &back), D3D_OK);
        EXPECT_EQ(std::memcmp(&m, &back, sizeof(m)), 0) << t;
    }
    // 5 lies between the projection state (3) and the first texture state (16), so it has no
    // matrix.
    EXPECT_EQ(m_device->SetTransform((D3DTRANSFORMSTATETYPE)5, &m), D3DERR_INVALIDCALL);

    D3DLIGHT8 light;
    // The comparison below covers the whole structure, so the fields this test does not use need
    // known values too.
    std::memset(&light, 0, sizeof(light));
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.25f, 0.5f, 0.75f, 1.0f};
    light.Direction = {0.0f, -1.0f, 0.5f};
    ASSERT_EQ(m_device->SetLight(7, &light), D3D_OK);
    ASSERT_EQ(m_device->LightEnable(7, TRUE), D3D_OK);
    D3DLIGHT8 lightBack;
    BOOL enabled = FALSE;
    ASSERT_EQ(m_device->GetLight(7, &lightBack), D3D_OK);
    ASSERT_EQ(m_device->GetLightEnable(7, &enabled), D3D_OK);
    EXPECT_EQ(std::memcmp(&light, &lightBack, sizeof(light)), 0);
    EXPECT_TRUE(enabled);
    // Storing light 7 does not bring its neighbours into being; 8 is still unknown.
    EXPECT_EQ(m_device->GetLight(8, &lightBack), D3DERR_INVALIDCALL);
    // Enabling a light never set makes the default one.
    ASSERT_EQ(m_device->LightEnable(3, FALSE), D3D_OK);
    ASSERT_EQ(m_device->GetLight(3, &lightBack), D3D_OK);
    EXPECT_EQ(lightBack.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(lightBack.Direction.z, 1.0f);

    D3DMATERIAL8 material;
    std::memset(&material, 0, sizeof(material));
    material.Diffuse = {0.1f, 0.2f, 0.3f, 1.0f};
    material.Emissive = {0.4f, 0.5f, 0.6f, 1.0f};
    material.Power = 0.0f;
    ASSERT_EQ(m_device->SetMaterial(&material), D3D_OK);
    D3DMATERIAL8 materialBack;
    ASSERT_EQ(m_device->GetMaterial(&materialBack), D3D_OK);
    EXPECT_EQ(std::memcmp(&material, &materialBack, sizeof(material)), 0);

    const float constants[3][4] = {{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {-2, 3.25f, 1e-7f, 9}};
    // Fills registers 4 to 6, away from register 0, so the starting offset is tested as well.
    ASSERT_EQ(m_device->SetVertexShaderConstant(4, constants, 3), D3D_OK);
    float constantsBack[3][4];
    ASSERT_EQ(m_device->GetVertexShaderConstant(4, constantsBack, 3), D3D_OK);
    EXPECT_EQ(std::memcmp(constants, constantsBack, sizeof(constants)), 0);
    // With the 96 constant registers of this shader generation, register 95 has room for one
    // constant, so two are refused.
    EXPECT_EQ(m_device->SetVertexShaderConstant(95, constants, 2), D3DERR_INVALIDCALL);

    ASSERT_EQ(m_device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x12345678), D3D_OK);
    DWORD value = 0;
    m_device->GetRenderState(D3DRS_TEXTUREFACTOR, &value);
    EXPECT_EQ(value, 0x12345678u);
    ASSERT_EQ(m_device->SetTextureStageState(1, D3DTSS_MIPFILTER, 3), D3D_OK);
    m_device->GetTextureStageState(1, D3DTSS_MIPFILTER, &value);
    EXPECT_EQ(value, 3u);
    // Stages run from 0 to 7, so 8 is the first index out of range.
    EXPECT_EQ(m_device->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);

    D3DVIEWPORT8 vp = {4, 2, 32, 16, 0.0f, 1.0f};
    ASSERT_EQ(m_device->SetViewport(&vp), D3D_OK);
    D3DVIEWPORT8 vpBack;
    m_device->GetViewport(&vpBack);
    EXPECT_EQ(std::memcmp(&vp, &vpBack, sizeof(vp)), 0);
    // The right edge moves to 4 + 100 = 104, past the width of the render target. The height still
    // fits, so the width alone causes the refusal.
    vp.Width = 100;
    EXPECT_EQ(m_device->SetViewport(&vp), D3DERR_INVALIDCALL);
}

TEST_F(DeviceLifecycle, VertexShadersFailCleanlyUnlessTheCardAllowsThem)
{
    // The declaration ends with the 0xFFFFFFFF that D3DVSD_END() yields, and the function with
    // 0x0000FFFF. CreateVertexShader relies on these markers to find the length of both lists.
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    const DWORD function[] = {D3DVS_VERSION(1, 1), 0x0000FFFF};
    // A nonzero start value makes it visible that the failed call writes 0 to the handle.
    DWORD handle = 77;
    EXPECT_EQ(m_device->CreateVertexShader(declaration, function, &handle, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(handle, 0u);
    // The setting is read at the time of the call, so the existing device accepts the same shader
    // from here on.
    D3D8_GetConfig().allowVertexShaders = true;
    ASSERT_EQ(m_device->CreateVertexShader(declaration, function, &handle, 0), D3D_OK);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(handle & 1, 1u); // never mistaken for an FVF code
    ASSERT_EQ(m_device->SetVertexShader(handle), D3D_OK);
    DWORD current = 0;
    m_device->GetVertexShader(&current);
    EXPECT_EQ(current, handle);
    EXPECT_EQ(m_device->DeleteVertexShader(handle), D3D_OK);
    // The first delete removed the record, so the handle is unknown to both calls that follow,
    // although it was the current shader a moment ago.
    EXPECT_EQ(m_device->DeleteVertexShader(handle), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetVertexShader(handle), D3DERR_INVALIDCALL);
}

// Runs a table of lock requests against a static and a dynamic buffer of 100 bytes, then some
// creations that must be refused.
TEST_F(DeviceLifecycle, BufferLocksCheckTheirRangeAndFlags)
{
    IDirect3DVertexBuffer8* staticVb = nullptr;
    IDirect3DVertexBuffer8* dynamicVb = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(100, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &staticVb), D3D_OK);
    ASSERT_EQ(m_device->CreateVertexBuffer(100, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY | D3DUSAGE_DONOTCLIP, 0,
                                           D3DPOOL_DEFAULT, &dynamicVb),
              D3D_OK);
    BYTE* p = nullptr;
    // Offset and size must end within the buffer: 60 + 40 = 100 fits and 60 + 41 = 101 does not.
    // Size 0 asks for the rest of the buffer, but offset 101 already starts past the end.
    // D3DLOCK_DISCARD is accepted for the dynamic buffer and refused for the static one.
    struct Case {
        IDirect3DVertexBuffer8* vb;
        UINT offset, size;
        DWORD flags;
        HRESULT expected;
    } cases[] = {
        {staticVb, 0, 0, 0, D3D_OK},           {staticVb, 0, 100, 0, D3D_OK},
        {staticVb, 60, 40, 0, D3D_OK},         {staticVb, 60, 41, 0, D3DERR_INVALIDCALL},
        {staticVb, 101, 0, 0, D3DERR_INVALIDCALL}, {staticVb, 0, 0, D3DLOCK_DISCARD, D3DERR_INVALIDCALL},
        {dynamicVb, 0, 0, D3DLOCK_DISCARD, D3D_OK}, {dynamicVb, 40, 20, D3DLOCK_NOOVERWRITE, D3D_OK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.vb->Lock(c.offset, c.size, &p, c.flags), c.expected) << c.offset << " " << c.size;
        if (c.expected == D3D_OK) {
            EXPECT_NE(p, nullptr);
            EXPECT_EQ(c.vb->Unlock(), D3D_OK);
        } else {
            // p still holds the address from the last successful lock when the first refused case
            // runs, so a null here shows that Lock cleared it.
            EXPECT_EQ(p, nullptr);
        }
    }
    // Every successful lock above was paired with an unlock, so there is nothing left to unlock.
    EXPECT_EQ(staticVb->Unlock(), D3DERR_INVALIDCALL);
    staticVb->Release();
    dynamicVb->Release();
    IDirect3DVertexBuffer8* none = nullptr;
    // A length of 0 is refused, and so is a dynamic buffer in the managed pool. Neither failure
    // may leave a pointer in none.
    EXPECT_EQ(m_device->CreateVertexBuffer(0, 0, 0, D3DPOOL_DEFAULT, &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->CreateVertexBuffer(10, D3DUSAGE_DYNAMIC, 0, D3DPOOL_MANAGED, &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
    IDirect3DIndexBuffer8* ib = nullptr;
    // A colour format is not an index format; index buffers take 16-bit or 32-bit indices.
    EXPECT_EQ(m_device->CreateIndexBuffer(6, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &ib), D3DERR_INVALIDCALL);
}

// Draws a red 8 x 8 square from a vertex buffer, with and without indices. Requests that run past
// a buffer fail as a whole, while a bad index inside the buffer costs just its own triangle.
TEST_F(DeviceLifecycle, DrawsFromBuffersAreBoundsChecked)
{
    UseTarget(D3DFMT_X8R8G8B8);
    PlainStates();
    TLVertex quad[4] = {V(0, 0, 0xFFFF0000), V(8, 0, 0xFFFF0000), V(8, 8, 0xFFFF0000), V(0, 8, 0xFFFF0000)};
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(sizeof(quad), D3DUSAGE_WRITEONLY, TL_FVF, D3DPOOL_DEFAULT, &vb), D3D_OK);
    BYTE* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, quad, sizeof(quad));
    vb->Unlock();
    const WORD indices[6] = {0, 1, 2, 0, 2, 3};
    const WORD badIndices[6] = {0, 1, 9, 0, 2, 3}; // the first triangle reaches past the buffer
    IDirect3DIndexBuffer8* ib = nullptr;
    IDirect3DIndexBuffer8* badIb = nullptr;
    // Each pair holds the address of the pointer to fill and the data to copy. Six 16-bit indices
    // take the 12 bytes used for both the size and the copy.
    for (auto [buffer, data] : {std::pair{&ib, indices}, std::pair{&badIb, badIndices}}) {
        ASSERT_EQ(m_device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, buffer), D3D_OK);
        ASSERT_EQ((*buffer)->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, data, 12);
        (*buffer)->Unlock();
    }
    m_device->SetVertexShader(TL_FVF);
    m_device->SetStreamSource(0, vb, 28);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    // A fan of 2 triangles uses 4 vertices, exactly what the buffer holds. Starting at 1 would
    // need vertices 1 to 4, and the last one is 3.
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLEFAN, 1, 2), D3DERR_INVALIDCALL); // one vertex past the end
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL); // no indices
    m_device->SetIndices(ib, 0);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    // Two triangles from start index 1 need indices 1 to 6, but the buffer ends at 5. The next
    // call declares 5 vertices where the buffer has 4.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 1, 2), D3DERR_INVALIDCALL); // index overrun
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 5, 0, 2), D3DERR_INVALIDCALL); // vertex overrun
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    // The mask drops the top byte, which carries no colour in an X8R8G8B8 target.
    EXPECT_EQ(Pixel(4, 4) & 0xFFFFFF, 0xFF0000u);

    // An index outside the given vertex range drops its triangle only.
    Clear(0);
    // The target was cleared just before; otherwise the red of the earlier draws would hide the
    // missing triangle. Binding badIb also releases the device's reference on ib.
    m_device->SetIndices(badIb, 0);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    // The diagonal runs from (0, 0) to (8, 8), so (6, 1) lies in the triangle 0, 1, 9 as it would
    // be with a valid index, and (1, 6) in the triangle 0, 2, 3.
    EXPECT_EQ(Pixel(6, 1) & 0xFFFFFF, 0u);       // first triangle (upper right) dropped
    EXPECT_EQ(Pixel(1, 6) & 0xFFFFFF, 0xFF0000u); // second drawn

    // A draw from user memory unbinds stream 0.
    IDirect3DVertexBuffer8* bound = nullptr;
    UINT stride = 0;
    Draw(D3DPT_TRIANGLEFAN, 2, quad, 28, TL_FVF);
    m_device->GetStreamSource(0, &bound, &stride);
    EXPECT_EQ(bound, nullptr);
    // The device still holds badIb, so it must be unbound before the counts are checked. The
    // vertex buffer was already let go by the draw from user memory, which is why its release
    // gives 0.
    m_device->SetIndices(nullptr, 0);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(ib->Release(), 0u);
    EXPECT_EQ(badIb->Release(), 0u);
}

// Follows the counts of a texture, one of its levels and the device's binding, using the values
// that AddRef and Release return.
TEST_F(DeviceLifecycle, ReferenceCountsReturnToZero)
{
    IDirect3DTexture8* texture = nullptr;
    // A level count of 0 asks for the full chain: 16, 8, 4, 2 and 1 make 5 levels. Level 2 is
    // therefore 4 texels wide.
    ASSERT_EQ(m_device->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 5u);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(2, &level), D3D_OK);
    D3DSURFACE_DESC desc;
    level->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 4u);
    // A level counts its references on its texture.
    EXPECT_EQ(texture->AddRef(), 3u);
    EXPECT_EQ(texture->Release(), 2u);
    EXPECT_EQ(level->Release(), 1u);
    // The device holds what is bound.
    ASSERT_EQ(m_device->SetTexture(0, texture), D3D_OK);
    // Binding raised the count to 2; after the test gives up its own reference, the 1 that remains
    // is the device's. The texture is still usable through it.
    EXPECT_EQ(texture->Release(), 1u);
    IDirect3DBaseTexture8* bound = nullptr;
    m_device->GetTexture(0, &bound);
    EXPECT_EQ(bound, texture);
    // GetTexture added a reference. Without this release the texture would survive being unbound
    // below.
    bound->Release();
    const int live = D3D8_GetLiveObjectCount();
    ASSERT_EQ(m_device->SetTexture(0, nullptr), D3D_OK); // last reference: texture and its 5 levels go
    EXPECT_EQ(D3D8_GetLiveObjectCount(), live - 6);
    // A 16 x 16 texture has at most 5 levels, so 6 are refused.
    EXPECT_EQ(m_device->CreateTexture(16, 16, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(m_device->CreateImageSurface(20, 20, D3DFMT_A8R8G8B8, &image), D3D_OK);
    IDirect3DDevice8* owner = nullptr;
    image->GetDevice(&owner);
    EXPECT_EQ(owner, m_device);
    // GetDevice hands out a counted reference, which has to be returned or the device would not
    // end with the fixture.
    owner->Release();
    EXPECT_EQ(image->Release(), 0u);
}

// Checks which rectangles a lock accepts and that repeated locks do not nest.
TEST_F(DeviceLifecycle, SurfaceLocksCheckTheRectangle)
{
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(m_device->CreateImageSurface(8, 4, D3DFMT_R5G6B5, &image), D3D_OK);
    D3DLOCKED_RECT lr;
    // Right and bottom are exclusive, so 8 and 4 reach exactly the edge of the 8 x 4 surface. The
    // bad one goes one texel too far, and the empty one has equal left and right edges.
    const RECT good = {2, 1, 8, 4}, bad = {2, 1, 9, 4}, empty = {3, 1, 3, 2};
    ASSERT_EQ(image->LockRect(&lr, &good, 0), D3D_OK);
    // Eight texels of 2 bytes each make a row of 16 bytes.
    EXPECT_EQ(lr.Pitch, 16);
    void* bits = lr.pBits;
    // Locking again before the unlock hands out the same memory.
    ASSERT_EQ(image->LockRect(&lr, &good, 0), D3D_OK);
    EXPECT_EQ(lr.pBits, bits);
    // One unlock ends both locks; a second finds the surface unlocked and fails.
    EXPECT_EQ(image->UnlockRect(), D3D_OK);
    EXPECT_EQ(image->UnlockRect(), D3DERR_INVALIDCALL);
    EXPECT_EQ(image->LockRect(&lr, &bad, 0), D3DERR_INVALIDCALL);
    // pBits held a valid address from the earlier lock, so a null shows that the refused lock
    // reset it.
    EXPECT_EQ(lr.pBits, nullptr);
    EXPECT_EQ(image->LockRect(&lr, &empty, 0), D3DERR_INVALIDCALL);
    image->Release();
    // The auto depth buffer (D16) cannot be locked.
    IDirect3DSurface8* depth = nullptr;
    ASSERT_EQ(m_device->GetDepthStencilSurface(&depth), D3D_OK);
    EXPECT_EQ(depth->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
    depth->Release();
}

// Numbers the texels of the source so that each copied texel tells where it came from.
TEST_F(DeviceLifecycle, CopyRectsCopiesRectanglesBetweenSurfacesOfOneFormat)
{
    IDirect3DSurface8* a = nullptr;
    IDirect3DSurface8* b = nullptr;
    IDirect3DSurface8* c = nullptr;
    ASSERT_EQ(m_device->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &a), D3D_OK);
    ASSERT_EQ(m_device->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &b), D3D_OK);
    ASSERT_EQ(m_device->CreateImageSurface(8, 8, D3DFMT_R5G6B5, &c), D3D_OK);
    D3DLOCKED_RECT lr;
    a->LockRect(&lr, nullptr, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = (uint32_t)(y * 8 + x);
    a->UnlockRect();
    // The rectangle is 3 wide and 1 high and holds the values 17, 18 and 19, since 2 * 8 + 1 = 17.
    // Placed at (5, 6), it fills x = 5 to 7 and touches the right edge without crossing it.
    const RECT r = {1, 2, 4, 3};
    const POINT at = {5, 6};
    ASSERT_EQ(m_device->CopyRects(a, &r, 1, b, &at), D3D_OK);
    b->LockRect(&lr, nullptr, 0);
    // lr is captured by reference, so the same lambda also reads through the new pointer after b
    // is locked again further down.
    auto px = [&](int x, int y) { return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x]; };
    EXPECT_EQ(px(5, 6), 17u);
    EXPECT_EQ(px(7, 6), 19u);
    // The texel left of the copy still has the 0 the surface started with, so nothing spilled
    // over.
    EXPECT_EQ(px(4, 6), 0u);
    b->UnlockRect();
    // At x = 6 the 3 texels would end at 9, past the width of 8.
    const POINT outside = {6, 6};
    EXPECT_EQ(m_device->CopyRects(a, &r, 1, b, &outside), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->CopyRects(a, nullptr, 0, c, nullptr), D3DERR_INVALIDCALL); // formats differ
    // Copying a surface onto itself is refused, even with no rectangle given.
    EXPECT_EQ(m_device->CopyRects(a, nullptr, 0, a, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_device->CopyRects(a, nullptr, 0, b, nullptr), D3D_OK); // whole surface
    b->LockRect(&lr, nullptr, 0);
    EXPECT_EQ(px(7, 7), 63u);
    b->UnlockRect();
    a->Release();
    b->Release();
    c->Release();
}

// Presents twice and reads the shown frames: first with gamma and a visible cursor, then with the
// cursor hidden.
TEST_F(DeviceLifecycle, PresentAppliesTheGammaRampAndTheHardwareCursor)
{
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF804020, 1.0f, 0), D3D_OK);
    // Gamma: halve every channel.
    D3DGAMMARAMP ramp;
    // Ramp entries are 16-bit with the shown value in the high byte: 0x80 maps to 0x4000 and
    // appears as 0x40. The clear colour 0x804020 therefore shows as 0x402010.
    for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = (WORD)((i / 2) << 8);
    m_device->SetGammaRamp(D3DSGR_NO_CALIBRATION, &ramp);
    // A 4 x 4 cursor, opaque white at its top-left texel only, hot spot (1, 1), at client (10, 10).
    IDirect3DSurface8* cursor = nullptr;
    ASSERT_EQ(m_device->CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, &cursor), D3D_OK);
    D3DLOCKED_RECT lr;
    cursor->LockRect(&lr, nullptr, 0);
    // Zero alpha makes these texels transparent, so the single white one written next is all that
    // can be seen.
    std::memset(lr.pBits, 0, (size_t)lr.Pitch * 4);
    *static_cast<uint32_t*>(lr.pBits) = 0xFFFFFFFF;
    cursor->UnlockRect();
    ASSERT_EQ(m_device->SetCursorProperties(1, 1, cursor), D3D_OK);
    // A hot spot at x = 4 lies outside the 4-texel cursor. The refused call leaves the earlier
    // cursor in place, as the white pixel below shows.
    EXPECT_EQ(m_device->SetCursorProperties(4, 0, cursor), D3DERR_INVALIDCALL);
    POINT pt = {10, 10};
    // SetCursorPosition takes screen coordinates, while the frame is checked in client
    // coordinates, so the point has to be converted.
    ClientToScreen(TestWindow(), &pt);
    m_device->SetCursorPosition(pt.x, pt.y, D3DCURSOR_IMMEDIATE_UPDATE);
    // ShowCursor returns the previous visibility: FALSE here, and TRUE when the cursor is hidden
    // later.
    EXPECT_FALSE(m_device->ShowCursor(TRUE));
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    ASSERT_TRUE(VexorGetLastFrame(TestWindow(), &frame, &w, &h));
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
    EXPECT_EQ(frame[0] & 0xFFFFFF, 0x402010u);
    // The ramp would turn white into 0x7F7F7F; full white shows that the cursor is added after
    // gamma.
    EXPECT_EQ(frame[(size_t)9 * W + 9] & 0xFFFFFF, 0xFFFFFFu); // cursor texel (0, 0) at (10 - 1, 10 - 1)
    // (10, 10) is cursor texel (1, 1), which is transparent, so the frame beneath shows through.
    EXPECT_EQ(frame[(size_t)10 * W + 10] & 0xFFFFFF, 0x402010u);
    EXPECT_TRUE(m_device->ShowCursor(FALSE));
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_TRUE(VexorGetLastFrame(TestWindow(), &frame, &w, &h));
    // Nothing was cleared or drawn in between. The background is back and still halved just once,
    // so neither the cursor nor the ramp was written into the back buffer.
    EXPECT_EQ(frame[(size_t)9 * W + 9] & 0xFFFFFF, 0x402010u);
    D3DGAMMARAMP back;
    m_device->GetGammaRamp(&back);
    EXPECT_EQ(std::memcmp(&ramp, &back, sizeof(ramp)), 0);
    cursor->Release();
}

// Arms one failure at a time, makes the matching call with valid arguments and expects the planned
// result in place of the normal one.
TEST_F(DeviceLifecycle, InjectedFailuresReachTheCallerAndAreCounted)
{
    struct Case {
        D3D8Call call;
        HRESULT result;
    } cases[] = {
        {D3D8Call::CreateTexture, D3DERR_OUTOFVIDEOMEMORY},
        {D3D8Call::CreateVertexBuffer, E_OUTOFMEMORY},
        {D3D8Call::BeginScene, D3DERR_DRIVERINTERNALERROR},
        {D3D8Call::SetRenderState, D3DERR_INVALIDCALL},
        {D3D8Call::TestCooperativeLevel, D3DERR_DEVICENOTRESET},
    };
    for (const Case& c : cases) {
        D3D8_FailCall(c.call, c.result);
        // Read after the failure is armed and before the call, so the difference of 1 below is the
        // failing call itself: failed calls count too.
        const unsigned before = D3D8_GetCallCount(c.call);
        HRESULT got = D3D_OK;
        IDirect3DTexture8* texture = nullptr;
        IDirect3DVertexBuffer8* vb = nullptr;
        switch (c.call) {
        case D3D8Call::CreateTexture:
            got = m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
            EXPECT_EQ(texture, nullptr);
            break;
        case D3D8Call::CreateVertexBuffer:
            got = m_device->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &vb);
            EXPECT_EQ(vb, nullptr);
            break;
        case D3D8Call::BeginScene: got = m_device->BeginScene(); break;
        case D3D8Call::SetRenderState: got = m_device->SetRenderState(D3DRS_ZENABLE, 0); break;
        default: got = m_device->TestCooperativeLevel(); break;
        }
        EXPECT_EQ(got, c.result) << (int)c.call;
        EXPECT_EQ(D3D8_GetCallCount(c.call), before + 1);
    }
    // Each failure was for one call only.
    EXPECT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_device->EndScene(), D3D_OK);
    // The planned D3DERR_DEVICENOTRESET was just a return value; the device itself did not change
    // state.
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
}

} // namespace
} // namespace d3d8test

namespace d3d8test {
namespace {

// The device owns the last references to a texture and a buffer when it is released, and it has to
// give them up so that the live object count reaches 0.
TEST_F(DeviceLifecycle, ReleasingTheDeviceWithResourcesStillBoundEndsEverything)
{
    // The engine lets go of its textures and buffers while they are still bound.
    IDirect3DTexture8* texture = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(m_device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_EQ(m_device->CreateVertexBuffer(64, 0, TL_FVF, D3DPOOL_DEFAULT, &vb), D3D_OK);
    m_device->SetTexture(0, texture);
    m_device->SetStreamSource(0, vb, 28);
    EXPECT_EQ(texture->Release(), 1u);
    EXPECT_EQ(vb->Release(), 1u);
    // A count of 0 shows that the bound resources do not keep the device alive, so there is no
    // cycle of references between them.
    EXPECT_EQ(m_device->Release(), 0u);
    m_device = nullptr;
    // 0 shows that the device gave back any reference it had on the Direct3D object, which must be
    // released after it here.
    EXPECT_EQ(m_d3d->Release(), 0u);
    m_d3d = nullptr;
    EXPECT_EQ(D3D8_GetLiveObjectCount(), 0);
}

// An image surface is used and released after its device has gone. The device's count still
// reaches 0 with the surface alive, so a resource does not hold its device.
TEST_F(DeviceLifecycle, AResourceOutlivingItsDeviceIsStillSafeToRelease)
{
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(m_device->CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, &image), D3D_OK);
    EXPECT_EQ(m_device->Release(), 0u);
    m_device = nullptr;
    D3DLOCKED_RECT lr;
    // The surface's memory must not depend on the device, or this lock would touch freed data.
    EXPECT_EQ(image->LockRect(&lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(image->UnlockRect(), D3D_OK);
    EXPECT_GT(D3D8_GetLiveObjectCount(), 0);
    EXPECT_EQ(image->Release(), 0u);
    EXPECT_EQ(m_d3d->Release(), 0u);
    m_d3d = nullptr;
    EXPECT_EQ(D3D8_GetLiveObjectCount(), 0);
}

} // namespace
} // namespace d3d8test

#include <atomic>
#include <thread>

namespace d3d8test {
namespace {

// Runs two threads on one device: one moves the cursor without pause while the main thread draws
// and presents 50 frames.
TEST_F(DeviceLifecycle, CursorPositionsFromAnotherThreadWhileTheMainThreadDraws)
{
    // The viewer's cursor thread moves the hardware cursor while frames are drawn and presented.
    UseTarget(D3DFMT_X8R8G8B8);
    PlainStates();
    std::atomic<bool> stop{false};
    std::atomic<int> moves{0};
    // The lambda refers to locals of the test by reference, so the thread must be joined before
    // the test returns.
    std::thread cursor([&] {
        while (!stop.load()) {
            const int i = moves.fetch_add(1);
            m_device->SetCursorPosition(i % 64, i % 48, D3DCURSOR_IMMEDIATE_UPDATE);
        }
    });
    TLVertex quad[4] = {V(0, 0, 0xFF00FF00), V(16, 0, 0xFF00FF00), V(16, 16, 0xFF00FF00), V(0, 16, 0xFF00FF00)};
    for (int frame = 0; frame < 50; ++frame) {
        DrawFan(quad, 4);
        // EXPECT is needed here: a failing ASSERT would return with the thread still running, and
        // destroying a joinable std::thread ends the program.
        EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    // Let the other thread make at least a few calls before stopping it.
    while (moves.load() < 100)
        std::this_thread::yield();
    // Setting the flag before the join is what lets the loop end; the other way round the join
    // would wait forever.
    stop = true;
    cursor.join();
    // The last frame's green square covers 0 to 16 in both directions, so its centre must have
    // survived the concurrent cursor moves.
    EXPECT_EQ(Pixel(8, 8) & 0xFFFFFF, 0x00FF00u);
}

} // namespace
} // namespace d3d8test
