// The pixel pipeline: blend factors, alpha test, texture-stage operations
// and arguments, specular add, texture filters, mip selection, address
// modes, texture and target formats, colour write mask.
#include <cmath>
#include <cstring>
#include <random>

#include "Platform/Direct3D8/Direct3D8_Raster.h"
#include "support/D3D8TestSupport.h"

namespace d3d8test {
namespace {

// Draws small screen-space quads through the device under different render and texture-stage
// states, reads single pixels back and compares them with values worked out in the test. Set-up
// gives each test a fresh A8R8G8B8 target and the plain states, so a test sets just what it is
// about, draws, then reads colour or depth. Expected values come either from constants or from
// float arithmetic on 0..1 channels, rounded back to bytes and mostly allowed to be off by one.
// Tests that bind a texture unbind it before releasing it. State carries over between draws within
// a test, so the order of state calls, clears and draws matters.
int Channel(uint32_t c, int k) { return (int)((c >> (16 - 8 * k)) & 0xFF); } // k: 0 r, 1 g, 2 b
int Alpha(uint32_t c) { return (int)(c >> 24); }

// Fixture for the pixel tests. GoogleTest runs SetUp before each test body, so changes to the
// target or the states need no undoing at the end of a test.
class PixelPipeline : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The target is chosen first and the plain states follow. Tests that switch to another
        // target format repeat both calls in this order.
        UseTarget(D3DFMT_A8R8G8B8);
        PlainStates();
    }
    // A quad over the top-left 8 x 8 pixels, uv 0..1 across it.
    void Quad(DWORD colour, float size = 8.0f, float uvScale = 1.0f)
    {
        // Corners run clockwise from the top left, and the fan splits them into triangles 0-1-2
        // and 0-2-3. Pixel x samples u = x * uvScale / size, so with the defaults pixel 4 reads u
        // = 0.5. The right and bottom edges are exclusive: a size of 8 covers pixels 0 to 7.
        TLVertex q[4] = {V(0, 0, colour, 0.5f, 0, 0), V(size, 0, colour, 0.5f, uvScale, 0),
                         V(size, size, colour, 0.5f, uvScale, uvScale), V(0, size, colour, 0.5f, 0, uvScale)};
        DrawFan(q, 4);
    }
    // Sets up stage 0 with the texture as first argument and the diffuse colour as second, for
    // colour and alpha alike. With the default operations the second argument is ignored and the
    // texel comes through unchanged. No texture is bound here; the caller does that.
    void Textured(DWORD colorOp = D3DTOP_SELECTARG1, DWORD alphaOp = D3DTOP_SELECTARG1)
    {
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, colorOp);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, alphaOp);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }
};

// Maps a byte to 0..1 by 255, not 256, so 0xFF is exactly 1 while 0x80 is 0.502 rather than one
// half. Several expected values below depend on that.
float F(int byte) { return byte / 255.0f; }

TEST_F(PixelPipeline, EveryBlendFactorCombinesSourceAndDestination)
{
    const uint32_t src = 0x60C04020; // a 0x60, r 0xC0, g 0x40, b 0x20
    const uint32_t dst = 0xA0306090;
    // Eleven factors give 121 pairs, of which the loop draws 120. D3DBLEND_BOTHSRCALPHA is absent
    // because it decides both factors at once and so cannot be paired freely; it has its own test.
    const DWORD factors[] = {D3DBLEND_ZERO,        D3DBLEND_ONE,          D3DBLEND_SRCCOLOR,    D3DBLEND_INVSRCCOLOR,
                             D3DBLEND_SRCALPHA,    D3DBLEND_INVSRCALPHA,  D3DBLEND_DESTALPHA,   D3DBLEND_INVDESTALPHA,
                             D3DBLEND_DESTCOLOR,   D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHASAT};
    // The factor for channel k (3 = alpha) from the documented formulas.
    auto factor = [&](DWORD f, int k) -> float {
        // For the alpha channel the colour factors work on alpha itself, so SRCCOLOR then means
        // source alpha and DESTCOLOR means destination alpha.
        const float s = k == 3 ? F(Alpha(src)) : F(Channel(src, k));
        const float d = k == 3 ? F(Alpha(dst)) : F(Channel(dst, k));
        const float sa = F(Alpha(src)), da = F(Alpha(dst));
        switch (f) {
        case D3DBLEND_ZERO: return 0;
        case D3DBLEND_ONE: return 1;
        case D3DBLEND_SRCCOLOR: return s;
        case D3DBLEND_INVSRCCOLOR: return 1 - s;
        case D3DBLEND_SRCALPHA: return sa;
        case D3DBLEND_INVSRCALPHA: return 1 - sa;
        case D3DBLEND_DESTALPHA: return da;
        case D3DBLEND_INVDESTALPHA: return 1 - da;
        case D3DBLEND_DESTCOLOR: return d;
        case D3DBLEND_INVDESTCOLOR: return 1 - d;
        // The saturating factor takes the smaller of source alpha and the room left in destination
        // alpha. Here that is min(96/255, 95/255), so the second term decides by a single step.
        // For alpha the factor is 1.
        default: return k == 3 ? 1.0f : std::min(sa, 1 - da); // SRCALPHASAT
        }
    };
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    for (DWORD sf : factors)
        for (DWORD df : factors) {
            if (sf == D3DBLEND_SRCALPHASAT && df == D3DBLEND_SRCALPHASAT) continue;
            m_device->SetRenderState(D3DRS_SRCBLEND, sf);
            m_device->SetRenderState(D3DRS_DESTBLEND, df);
            // The destination has to be restored for each pair, otherwise the quad would blend
            // with the result of the previous pair.
            Clear(dst);
            Quad(src);
            const uint32_t got = Pixel(3, 3);
            for (int k = 0; k < 4; ++k) {
                const float s = k == 3 ? F(Alpha(src)) : F(Channel(src, k));
                const float d = k == 3 ? F(Alpha(dst)) : F(Channel(dst, k));
                // Only the upper bound needs clamping, since no factor is negative. Example for
                // SRCALPHA with INVSRCALPHA in red: 192 * 96/255 + 48 * 159/255 = 72.3 + 29.9,
                // which rounds to 102.
                float v = std::min(1.0f, s * factor(sf, k) + d * factor(df, k));
                const int expected = (int)(v * 255.0f + 0.5f);
                const int value = k == 3 ? Alpha(got) : Channel(got, k);
                // One step of tolerance allows for different rounding in the rasteriser. ASSERT
                // ends the test at the first mismatch, so one broken factor does not print
                // hundreds of failures.
                ASSERT_NEAR(value, expected, 1) << "src " << sf << " dst " << df << " channel " << k;
            }
        }
}

TEST_F(PixelPipeline, BothSourceAlphaFactorsSetTheDestinationToo)
{
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
    // If this ZERO took effect, the blue of the destination would vanish. The blue check below
    // expects 255 * (1 - 128/255) = 127, which proves the factor was replaced by inverse source
    // alpha.
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO); // ignored
    Clear(0xFF0000FF);
    Quad(0x80FF0000);
    const uint32_t got = Pixel(2, 2);
    EXPECT_NEAR(Channel(got, 0), 128, 1);
    EXPECT_NEAR(Channel(got, 2), 127, 1);
}

TEST_F(PixelPipeline, AlphaTestKeepsOrDiscardsByTheReference)
{
    m_device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // The incoming alpha stands on the left of the comparison and the reference on the right:
    // GREATEREQUAL with 0x81 asks whether 0x80 >= 0x81 and discards. References sit at or next to
    // 0x80 where the boundary matters.
    struct Case {
        DWORD func;
        DWORD ref;
        bool drawn; // for alpha 0x80
    } cases[] = {{D3DCMP_GREATEREQUAL, 0x80, true}, {D3DCMP_GREATEREQUAL, 0x81, false}, {D3DCMP_GREATER, 0x80, false},
                 {D3DCMP_LESS, 0x81, true},         {D3DCMP_EQUAL, 0x80, true},          {D3DCMP_NOTEQUAL, 0x80, false},
                 {D3DCMP_NEVER, 0x00, false},       {D3DCMP_ALWAYS, 0xFF, true},          {D3DCMP_LESSEQUAL, 0x7F, false}};
    for (const Case& c : cases) {
        m_device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        m_device->SetRenderState(D3DRS_ALPHAREF, c.ref);
        // Clearing to zero makes "not zero" mean "drawn", because the quad's colour has no zero
        // channel. It also removes what the previous case left behind.
        Clear(0);
        Quad(0x80FFFFFF);
        EXPECT_EQ(Pixel(4, 4) != 0, c.drawn) << "func " << c.func << " ref " << c.ref;
    }
}

TEST_F(PixelPipeline, AlphaTestedPixelsLeaveDepthAlone)
{
    m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    m_device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    m_device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    m_device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    // Depth starts at 1.0, stored as 0xFFFF. The quad lies at z = 0.5 and passes the depth test,
    // so a depth write made before the alpha test would show up as a value near 0x8000.
    Clear(0, 1.0f);
    Quad(0x10FFFFFF);
    EXPECT_EQ(Depth(3, 3), 0xFFFF);
}

TEST_F(PixelPipeline, TextureStageOperationsAndArguments)
{
    // The three colours differ from one another in every channel, so reading the wrong argument
    // gives a visibly wrong result.
    const uint32_t tex = 0xC0804020, diffuse = 0x80FF8040, factor = 0x40206080;
    IDirect3DTexture8* t = MakeTexture(2, 2, D3DFMT_A8R8G8B8, {{tex, tex, tex, tex}});
    m_device->SetTexture(0, t);
    m_device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    // Channel as a 0..1 float, with index 3 standing for alpha, as in the blend test.
    auto ch = [](uint32_t c, int k) { return k == 3 ? F(Alpha(c)) : F(Channel(c, k)); };
    struct Case {
        DWORD op, arg1, arg2;
        const char* name;
    } cases[] = {
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, "select1"},
        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, "select2"},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, "modulate"},
        {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, "modulate2x"},
        {D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_CURRENT, "tfactor x current"},
        {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR, "add"},
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, "complement"},
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE, "alpha replicate"},
    };
    for (const Case& c : cases) {
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
        // The alpha operation stays at modulate while the colour operation changes from case to
        // case. This shows that the two are evaluated independently: alpha is 192 * 128 / 255,
        // about 96, in every case.
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        Clear(0);
        Quad(diffuse);
        const uint32_t got = Pixel(4, 4);
        for (int k = 0; k < 3; ++k) {
            auto arg = [&](DWORD a) {
                float v;
                // The mask strips the modifier bits to leave the source. Alpha replication is
                // modelled for the texture only, the one source the cases combine it with.
                // Complement is applied last, to the value already selected.
                switch (a & D3DTA_SELECTMASK) {
                case D3DTA_TEXTURE: v = (a & D3DTA_ALPHAREPLICATE) ? ch(tex, 3) : ch(tex, k); break;
                case D3DTA_TFACTOR: v = ch(factor, k); break;
                default: v = ch(diffuse, k); break; // diffuse, and current at stage 0
                }
                return (a & D3DTA_COMPLEMENT) ? 1.0f - v : v;
            };
            const float a1 = arg(c.arg1), a2 = arg(c.arg2);
            float v = 0;
            switch (c.op) {
            case D3DTOP_SELECTARG1: v = a1; break;
            case D3DTOP_SELECTARG2: v = a2; break;
            case D3DTOP_MODULATE: v = a1 * a2; break;
            // Red reaches the clamp: 2 * 128/255 * 1 is 1.004 and is held at 1, giving 255. Green
            // stays below it: 2 * 64 * 128 / 255 is about 64.
            case D3DTOP_MODULATE2X: v = std::min(1.0f, 2 * a1 * a2); break;
            case D3DTOP_ADD: v = std::min(1.0f, a1 + a2); break;
            }
            EXPECT_NEAR(Channel(got, k), (int)(v * 255 + 0.5f), 1) << c.name << " channel " << k;
        }
        EXPECT_NEAR(Alpha(got), (int)(ch(tex, 3) * ch(diffuse, 3) * 255 + 0.5f), 1) << c.name;
    }
    // A bound texture is also referenced by the device, so it is unbound before the test gives up
    // its own reference.
    m_device->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(PixelPipeline, DotProduct3AndASecondStage)
{
    // Stage 0: N . L of a texel (0.5 + 0.5 n) with the diffuse colour; stage 1: times the texture factor.
    const uint32_t normal = 0xFF80FF80; // n = (0, 1, 0)
    IDirect3DTexture8* t = MakeTexture(2, 2, D3DFMT_A8R8G8B8, {{normal, normal, normal, normal}});
    m_device->SetTexture(0, t);
    // The operation expands both arguments from 0..1 to -1..1, sums the products and copies the
    // result to red, green and blue. That is 4 * sum((a - 0.5) * (b - 0.5)), so two full greens
    // give 4 * 0.25 = 1.
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // The stage 0 result is grey, so multiplying by the factor makes each channel distinct. At
    // full intensity the output is the factor's own colour: 255, 128, 0.
    m_device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    m_device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    m_device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x00FF8000);
    Quad(0xFF80FF80); // light along n: full intensity
    uint32_t got = Pixel(4, 4);
    EXPECT_NEAR(Channel(got, 0), 255, 2);
    EXPECT_NEAR(Channel(got, 1), 128, 2);
    EXPECT_NEAR(Channel(got, 2), 0, 2);
    Clear(0);
    Quad(0xFFFF8080); // light along x: perpendicular, no light
    got = Pixel(4, 4);
    // The result is not quite zero, because 0x80 is 0.502 and not exactly the middle. Red and
    // green each add 4 * 0.5 * 0.002, together about 0.008, or 2 of 255.
    EXPECT_LE(Channel(got, 0), 2);
    m_device->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(PixelPipeline, AnUnboundTextureReadsOpaqueWhite)
{
    // Nothing is bound to stage 0, and modulating by opaque white must return the diffuse colour
    // unchanged. The check is exact and includes alpha, so a default of transparent or black would
    // fail.
    Textured(D3DTOP_MODULATE, D3DTOP_MODULATE);
    Quad(0x80406080);
    EXPECT_EQ(Pixel(4, 4), 0x80406080u);
}

TEST_F(PixelPipeline, SpecularIsAddedWhenEnabled)
{
    // The same vertices are drawn twice over the same pixels, first with specular off and then on.
    // Off, the specular colour in the vertex is ignored; on, it is added per channel: 0x40 + 0x30,
    // 0x40 + 0x20 and 0x40 + 0x10 give 0x706050.
    TLVertexSpecular q[4];
    const float xs[4] = {0, 8, 8, 0}, ys[4] = {0, 0, 8, 8};
    for (int i = 0; i < 4; ++i)
        q[i] = TLVertexSpecular{xs[i], ys[i], 0.5f, 1.0f, 0xFF404040, 0x00302010, 0, 0};
    Draw(D3DPT_TRIANGLEFAN, 2, q, 32, TL_SPECULAR_FVF);
    EXPECT_EQ(Pixel(4, 4) & 0xFFFFFF, 0x404040u);
    m_device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    Draw(D3DPT_TRIANGLEFAN, 2, q, 32, TL_SPECULAR_FVF);
    EXPECT_EQ(Pixel(4, 4) & 0xFFFFFF, 0x706050u);
}

TEST_F(PixelPipeline, PointAndLinearFiltersOnMagnification)
{
    // 2 x 2 texture stretched over 8 x 8 pixels: u = x / 8 at pixel centres.
    IDirect3DTexture8* t = MakeTexture(2, 2, D3DFMT_A8R8G8B8, {{0xFF000000, 0xFFFF0000, 0xFF000000, 0xFFFF0000}});
    m_device->SetTexture(0, t);
    Textured();
    // Clamping matters for the linear half of the test. At x = 0 the filter reaches half a texel
    // beyond the left edge, and with wrapping it would mix in red from the right texel.
    m_device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    m_device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    Quad(0xFFFFFFFF);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(Channel(Pixel(x, 4), 0), x < 4 ? 0 : 255) << x;
    m_device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    Quad(0xFFFFFFFF);
    for (int x = 0; x < 8; ++x) {
        // Subtracting 0.5 measures from the centre of the left texel, so the fraction is the
        // weight of the right one. Pixel 2 gives 0 (black), pixel 3 gives 0.25 (64), pixel 4 gives
        // 0.5 (128) and pixel 6 gives 1 (255).
        const float fu = x / 8.0f * 2 - 0.5f; // texel space, centres at .5
        const float w = std::clamp(fu, 0.0f, 1.0f);
        EXPECT_NEAR(Channel(Pixel(x, 4), 0), (int)(w * 255 + 0.5f), 1) << x;
    }
    m_device->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(PixelPipeline, MipFilterChoosesLevelsByTexelsPerPixel)
{
    // 8 x 8 red, 4 x 4 green, 2 x 2 blue, 1 x 1 white; u and v run over k repeats across 64 x 48... on an
    // 8 x 8 quad, so the level of detail is log2(k).
    std::vector<std::vector<uint32_t>> levels = {std::vector<uint32_t>(64, 0xFFFF0000),
                                                 std::vector<uint32_t>(16, 0xFF00FF00),
                                                 std::vector<uint32_t>(4, 0xFF0000FF), std::vector<uint32_t>(1, ~0u)};
    // Every level is one flat colour, so the pixel tells which level was read, whatever texel
    // within it was hit.
    IDirect3DTexture8* t = MakeTexture(8, 8, D3DFMT_A8R8G8B8, levels);
    m_device->SetTexture(0, t);
    Textured();
    // The level of detail is clamped at both ends: 0.5 repeats give -1 and read level 0, while 64
    // repeats give 6 and read the last level, 3. Without a mip filter level 0 is used even at 4
    // repeats.
    struct Case {
        DWORD mip;
        float repeats; // texels per pixel = repeats
        uint32_t expected;
    } cases[] = {
        {D3DTEXF_NONE, 4.0f, 0xFF0000},  {D3DTEXF_POINT, 0.5f, 0xFF0000}, {D3DTEXF_POINT, 1.0f, 0xFF0000},
        {D3DTEXF_POINT, 2.0f, 0x00FF00}, {D3DTEXF_POINT, 4.0f, 0x0000FF}, {D3DTEXF_POINT, 64.0f, 0xFFFFFF},
        {D3DTEXF_LINEAR, 2.0f, 0x00FF00}, {3, 2.0f, 0x00FF00}, // undefined value 3 behaves as linear
    };
    for (const Case& c : cases) {
        m_device->SetTextureStageState(0, D3DTSS_MIPFILTER, c.mip);
        Clear(0);
        Quad(0xFFFFFFFF, 8.0f, c.repeats);
        EXPECT_EQ(Pixel(3, 3) & 0xFFFFFF, c.expected) << "mip " << c.mip << " repeats " << c.repeats;
    }
    // Linear between levels 1 and 2 at lod 1.5: half green, half blue.
    m_device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    // The square root of 8 is 2 to the power 1.5, which puts the level of detail exactly halfway
    // between two levels.
    Quad(0xFFFFFFFF, 8.0f, std::sqrt(8.0f));
    const uint32_t mixed = Pixel(3, 3);
    EXPECT_NEAR(Channel(mixed, 1), 128, 2);
    EXPECT_NEAR(Channel(mixed, 2), 128, 2);
    m_device->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(PixelPipeline, MipLevelsFollowEachPixelAlongAPerspectiveRow)
{
    // A 64 x 64 texture whose levels have a colour each, on a row that recedes: 1/w from 1 at the left
    // to 1/4 at the right, u from 0 to 4. At pixel x (t = x / 64) a pixel spans 1 / (1 - 0.75 t)^2 texels:
    // level 0 at the left, level 4 at the right, a different level every few pixels.
    const uint32_t colours[7] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    std::vector<std::vector<uint32_t>> levels;
    // Seven levels halve from 64 down to 1, each filled with its own colour.
    for (int l = 0, size = 64; l < 7; ++l, size /= 2)
        levels.push_back(std::vector<uint32_t>((size_t)size * size, colours[l]));
    IDirect3DTexture8* t = MakeTexture(64, 64, D3DFMT_A8R8G8B8, levels);
    m_device->SetTexture(0, t);
    Textured();
    m_device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    const float r = 0.25f;
    // The last argument is 1/w. Since v is constant along the top row, only u sets the level of
    // detail there.
    TLVertex q[4] = {V(0, 0, ~0u, 0.5f, 0, 0, 1.0f), V(64, 0, ~0u, 0.5f, 4, 0, r), V(64, 2, ~0u, 0.5f, 4, 0, r),
                     V(0, 2, ~0u, 0.5f, 0, 0, 1.0f)};
    DrawFan(q, 4);
    int checked = 0;
    for (int x = 0; x < 64; ++x) {
        const double tx = x / 64.0;
        // Perspective interpolation gives u = t / (1 - 0.75 t), whose slope is 1 / (1 - 0.75 t)^2.
        // With 64 texels across 64 pixels that slope is also texels per pixel. At x = 32 it is
        // 2.56, a level of detail of 1.36, so level 1 is expected.
        const double lod = std::log2(1.0 / ((1.0 - 0.75 * tx) * (1.0 - 0.75 * tx)));
        // Point mip filtering rounds to the nearest level, so it switches at fractions of one
        // half. Pixels within 0.03 of a switch are left out, as small arithmetic differences could
        // tip them either way.
        if (std::fabs(lod - std::floor(lod) - 0.5) < 0.03) continue; // too close to call
        const int level = std::min(6, (int)std::floor(lod + 0.5));
        EXPECT_EQ(Pixel(x, 0), colours[level]) << "pixel " << x << " lod " << lod;
        ++checked;
    }
    // Guards the skip above: a test that skipped most of the row would otherwise pass without
    // proving much.
    EXPECT_GT(checked, 50);
    m_device->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(PixelPipeline, AddressModesOnTheDevice)
{
    // Texels left red, right green; u runs -1 .. 2 over 12 pixels (a quarter texel unit per pixel).
    IDirect3DTexture8* t = MakeTexture(2, 1, D3DFMT_A8R8G8B8, {{0xFFFF0000, 0xFF00FF00}});
    m_device->SetTexture(0, t);
    Textured();
    auto row = [&]() {
        // The quad is 12 pixels wide and spans three repeats of the texture, one on either side of
        // 0..1, so both out-of-range directions are covered.
        TLVertex q[4] = {V(0, 0, ~0u, 0.5f, -1, 0), V(12, 0, ~0u, 0.5f, 2, 0), V(12, 2, ~0u, 0.5f, 2, 1),
                         V(0, 2, ~0u, 0.5f, -1, 1)};
        Clear(0);
        DrawFan(q, 4);
        std::string s;
        for (int x = 0; x < 12; ++x) {
            const uint32_t p = Pixel(x, 0) & 0xFFFFFF;
            // An unexpected colour becomes a question mark, so a failure shows at which pixel the
            // row goes wrong.
            s += p == 0xFF0000 ? 'R' : p == 0x00FF00 ? 'G' : p == 0x0000FF ? 'B' : '?';
        }
        return s;
    };
    // Pixel x samples u = -1 + x / 4.
    m_device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    EXPECT_EQ(row(), "RRGGRRGGRRGG");
    m_device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_MIRROR);
    // The reflection works on whole texels: index -1 maps to 0 and -2 to 1. Pixel 2 has u = -0.5,
    // index -1, and therefore reads red. On the right, indices 2 and 3 map to 1 and 0.
    EXPECT_EQ(row(), "GGRRRRGGGGRR");
    m_device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    EXPECT_EQ(row(), "RRRRRRGGGGGG");
    m_device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER);
    // Blue does not occur in the texture, so border pixels cannot be mistaken for texels. Pixel 8
    // at u = 1.0 already lies outside and takes the border colour.
    m_device->SetTextureStageState(0, D3DTSS_BORDERCOLOR, 0xFF0000FF);
    EXPECT_EQ(row(), "BBBBRRGGBBBB");
    m_device->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(PixelPipeline, Wrap0TakesTheShortWayRoundTheTexture)
{
    // u from 0.75 to 1.25 the short way round (given as 0.75 .. 0.25): sample u = 1.0 in the middle.
    IDirect3DTexture8* t = MakeTexture(2, 1, D3DFMT_A8R8G8B8, {{0xFFFF0000, 0xFF00FF00}});
    m_device->SetTexture(0, t);
    Textured();
    TLVertex q[4] = {V(0, 0, ~0u, 0.5f, 0.75f, 0), V(16, 0, ~0u, 0.5f, 0.25f, 0), V(16, 2, ~0u, 0.5f, 0.25f, 1),
                     V(0, 2, ~0u, 0.5f, 0.75f, 1)};
    DrawFan(q, 4);
    EXPECT_EQ(Pixel(8, 0) & 0xFFFFFF, 0x00FF00u); // u = 0.5 without wrapping
    // The ends are exactly half a texture apart, so this also pins down how the tie falls: 0.25 is
    // taken as 1.25, and the middle is (0.75 + 1.25) / 2 = 1.0.
    m_device->SetRenderState(D3DRS_WRAP0, D3DWRAP_U);
    DrawFan(q, 4);
    EXPECT_EQ(Pixel(8, 0) & 0xFFFFFF, 0xFF0000u); // u = 1.0, wrapped to 0
    m_device->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(PixelPipeline, EveryTextureFormatSamplesItsStoredColour)
{
    // The colours survive narrowing because their low bits repeat the high ones: 0x82 is the
    // six-bit value 100000 widened to 10000010. Formats without alpha are expected to read 0xFF
    // there, A8 reads white, and L8 repeats its value in all three colours.
    struct Case {
        D3DFORMAT format;
        uint32_t colour; // exactly representable in the format
    } cases[] = {
        {D3DFMT_A8R8G8B8, 0x80C04020}, {D3DFMT_X8R8G8B8, 0xFFC04020}, {D3DFMT_R8G8B8, 0xFFC04020},
        {D3DFMT_R5G6B5, 0xFFFF8200},   {D3DFMT_X1R5G5B5, 0xFF8484FF}, {D3DFMT_A1R5G5B5, 0x00FF0000},
        {D3DFMT_A4R4G4B4, 0x88FF0033}, {D3DFMT_R3G3B2, 0xFFFF2455},   {D3DFMT_X4R4G4B4, 0xFF112233},
        {D3DFMT_A8R3G3B2, 0x40DBB6AA}, {D3DFMT_A8, 0x7FFFFFFF},       {D3DFMT_L8, 0xFF5A5A5A},
    };
    Textured();
    for (const Case& c : cases) {
        IDirect3DTexture8* t = MakeTexture(2, 2, c.format, {{c.colour, c.colour, c.colour, c.colour}});
        // Stops the test here if the format cannot be created, since the lines below use the
        // pointer.
        ASSERT_NE(t, nullptr) << c.format;
        m_device->SetTexture(0, t);
        Clear(0);
        Quad(0xFFFFFFFF);
        EXPECT_EQ(Pixel(3, 3), c.colour) << "format " << c.format;
        m_device->SetTexture(0, nullptr);
        t->Release();
    }
}

TEST_F(PixelPipeline, EveryTargetFormatStoresTheNarrowedColour)
{
    const D3DFORMAT formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8,   D3DFMT_R5G6B5,  D3DFMT_X1R5G5B5,
                                 D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_R3G3B2};
    const uint32_t colour = 0xC0D07030;
    for (D3DFORMAT f : formats) {
        UseTarget(f);
        PlainStates();
        Quad(colour);
        uint8_t packed[4];
        // The expected value goes through the rasteriser's own encode and decode functions, so the
        // check is that drawing stores what they would store for the same colour.
        vxd3d8::EncodePixel(f, colour, packed);
        EXPECT_EQ(Pixel(2, 2), vxd3d8::DecodePixel(f, packed)) << "format " << f;
        // A pixel outside the quad must still hold zero bytes. They are decoded in the target's
        // format instead of being compared with 0, because the decoder decides what a format
        // without alpha returns.
        EXPECT_EQ(Pixel(20, 20), vxd3d8::DecodePixel(f, std::vector<uint8_t>(4, 0).data())) << "format " << f;
    }
}

TEST_F(PixelPipeline, BlendingOnASixteenBitTargetReadsTheStoredColour)
{
    UseTarget(D3DFMT_R5G6B5);
    PlainStates();
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Full blue and zero red both fit five bits without loss, so only the blended result is
    // narrowed, and the checks below can be exact.
    Clear(0xFF0000FF);
    Quad(0x80FF0000);
    const uint32_t got = Pixel(3, 3);
    // 0.502 red over blue: red 128 -> 5 bits 16 -> 132 widened; blue 127 -> 15 -> 123.
    EXPECT_EQ(Channel(got, 0), 132);
    EXPECT_EQ(Channel(got, 1), 0);
    EXPECT_EQ(Channel(got, 2), 123);
}

TEST_F(PixelPipeline, ColourWriteMaskKeepsMaskedChannels)
{
    // The clear comes before the mask is set, so all four channels have known values. Afterwards
    // alpha and red become 0xFF, while green 0x33 and blue 0x44 stay.
    Clear(0x11223344);
    m_device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_ALPHA);
    Quad(0xFFFFFFFF);
    EXPECT_EQ(Pixel(3, 3), 0xFFFF3344u);
}

TEST_F(PixelPipeline, ClearRectanglesAreCutToTheViewport)
{
    // Rectangles are given as left, top, right, bottom, with right and bottom exclusive: column 5
    // is cleared and column 6 is not. The second one reaches past the 64 x 48 target and is cut at
    // its last pixel.
    const D3DRECT rects[2] = {{2, 2, 6, 4}, {60, 40, 100, 100}};
    ASSERT_EQ(m_device->Clear(2, rects, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(2, 2), 0xFF00FF00u);
    EXPECT_EQ(Pixel(5, 3), 0xFF00FF00u);
    EXPECT_EQ(Pixel(6, 3), 0u);
    EXPECT_EQ(Pixel(63, 47), 0xFF00FF00u);
    D3DVIEWPORT8 vp = {10, 10, 4, 4, 0.0f, 1.0f};
    ASSERT_EQ(m_device->SetViewport(&vp), D3D_OK);
    // Without rectangles a clear covers the viewport, here pixels 10 to 13 each way, and not the
    // whole target. Colour and depth are limited alike, which the checks just inside and outside
    // confirm.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000, 0.25f, 0), D3D_OK);
    EXPECT_EQ(Pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(Pixel(13, 13), 0xFFFF0000u);
    EXPECT_EQ(Pixel(14, 13), 0u);
    // Depth is stored in 16 bits, rounded to nearest: 0.25 becomes 16384.
    EXPECT_EQ(Depth(11, 11), (uint16_t)(0.25f * 65535 + 0.5f));
    EXPECT_EQ(Depth(9, 9), 0xFFFF);
    // Drawing is cut to the viewport too.
    Quad(0xFFFFFFFF, 64.0f);
    EXPECT_EQ(Pixel(9, 12), 0u);
    EXPECT_EQ(Pixel(12, 12), 0xFFFFFFFFu);
    // Bad calls change nothing.
    EXPECT_EQ(m_device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.5f, 0), D3DERR_INVALIDCALL);
    // The refused depth clear must not have written anything, so the value from the viewport clear
    // is still there.
    EXPECT_EQ(Depth(11, 11), (uint16_t)(0.25f * 65535 + 0.5f));
    // A depth value out of range does not matter to a colour-only clear.
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 7.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(11, 11), 0xFF0000FFu);
}

} // namespace
} // namespace d3d8test
