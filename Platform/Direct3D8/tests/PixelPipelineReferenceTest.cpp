// The fast pixel pipeline against its plain reference, bit for bit: whole
// spans over a seeded table of random states (target formats, depth
// functions, stage operations and arguments, filters, mip filters, address
// modes, alpha test, blends, write masks) and over the common textured
// states, short spans of several rows shaded together, the sampler on its
// own, the row conversions of the nine target formats, the fixed-point
// conversions, and spans shaded from several threads at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "Platform/Direct3D8/Direct3D8_Formats.h"
#include "Platform/Direct3D8/Direct3D8_PixelPipeline.h"
#include "hwy/targets.h"

namespace {

using namespace vxd3d8;

// Pick indexes this table, and the ones below, with the next random number, so adding, removing or
// moving an entry changes the cases that a given seed produces.
const D3DFORMAT TARGET_FORMATS[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8,   D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                    D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_R3G3B2};
// D3DTOP_DISABLE is left out on purpose of coverage: a disabled colour operation would end the
// stage cascade, so RandomCase mixes it in for alpha only.
const DWORD OPS[] = {D3DTOP_SELECTARG1,   D3DTOP_SELECTARG2,   D3DTOP_MODULATE,        D3DTOP_MODULATE2X,
                     D3DTOP_MODULATE4X,   D3DTOP_ADD,          D3DTOP_ADDSIGNED,       D3DTOP_ADDSIGNED2X,
                     D3DTOP_SUBTRACT,     D3DTOP_ADDSMOOTH,    D3DTOP_BLENDDIFFUSEALPHA, D3DTOP_BLENDTEXTUREALPHA,
                     D3DTOP_BLENDFACTORALPHA, D3DTOP_BLENDCURRENTALPHA, D3DTOP_DOTPRODUCT3, D3DTOP_PREMODULATE};
// Plain selectors without modifier bits; RandomCase ORs D3DTA_COMPLEMENT and D3DTA_ALPHAREPLICATE
// onto them.
const DWORD ARGS[] = {D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTA_SPECULAR, D3DTA_TEMP};
// Source and destination factors are both drawn from this one table, so the two BOTH... entries
// turn up as destination factors too.
const DWORD BLENDS[] = {D3DBLEND_ZERO,        D3DBLEND_ONE,         D3DBLEND_SRCCOLOR,    D3DBLEND_INVSRCCOLOR,
                        D3DBLEND_SRCALPHA,    D3DBLEND_INVSRCALPHA, D3DBLEND_DESTALPHA,   D3DBLEND_INVDESTALPHA,
                        D3DBLEND_DESTCOLOR,   D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHASAT, D3DBLEND_BOTHSRCALPHA,
                        D3DBLEND_BOTHINVSRCALPHA};
const DWORD ADDRESS[] = {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP, D3DTADDRESS_BORDER,
                         D3DTADDRESS_MIRRORONCE};

// Runs `body` once for every processor target built in and supported here, then restores the choice.
template <class F>
void ForEveryTarget(F body)
{
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        // Highway's choice of target is global to the process, so the body's calls into the fast
        // code dispatch to this one target until the next call here.
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        body();
        // A failed ASSERT inside `body` returns from the lambda only, so the loop has to look for
        // it. It breaks rather than returns, so that the line after the loop still lifts the
        // restriction.
        if (::testing::Test::HasFatalFailure()) break;
    }
    hwy::SetSupportedTargetsForTest(0);
}

// K is deduced from the array itself, so a bare pointer does not compile and the index cannot run
// past the table. Each call uses up exactly one number of the generator.
template <class T, size_t K>
T Pick(std::mt19937& rng, const T (&table)[K])
{
    return table[rng() % K];
}

// A texture with a chain of levels, each half the size of the one before (at least 1).
struct TestTexture {
    // levels[0] is the largest; each level is width * height texels, row after row without
    // padding. Sizes are not kept here, so BindLevels must be given the same width and height as
    // MakeTexture.
    std::vector<std::vector<uint32_t>> levels;
};

// Sizes halve rounding down and stop at 1: 5x3 with four levels gives 5x3, 2x1, 1x1, 1x1. A count
// beyond the end of the chain therefore just repeats 1x1 levels.
TestTexture MakeTexture(std::mt19937& rng, int width, int height, int count)
{
    TestTexture t;
    for (int l = 0; l < count; ++l) {
        std::vector<uint32_t> texels((size_t)width * height);
        for (uint32_t& c : texels)
            c = rng();
        t.levels.push_back(std::move(texels));
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    return t;
}

// Stores raw pointers into `t`, so the texture must outlive the stage's use and must be bound
// again once its levels are replaced. The halving here has to stay in step with MakeTexture, or a
// view would claim more texels than its level holds.
void BindLevels(StageState& stage, const TestTexture& t, int width, int height)
{
    stage.levelCount = (int)t.levels.size();
    for (int l = 0; l < stage.levelCount; ++l) {
        stage.levels[l] = TextureLevelView{t.levels[(size_t)l].data(), width, height};
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
}

// One random case: its state, planes, span and buffers.
struct Case {
    // Holds raw pointers into the buffers and textures below. Copying a Case copies the pointers,
    // not their targets: a copy goes on drawing into the original's buffers until st.target and
    // st.depth are set again.
    DrawState st;
    AttributePlanes planes;
    TestTexture textures[RASTER_STAGES];
    std::vector<uint8_t> target;
    std::vector<uint16_t> depth;
    // The span covers pixels x0 to x0 + count - 1 of row y; RandomCase keeps x0 + count within TW.
    int y, x0, count;
    std::string describe;
};

// Width and height in pixels of each case's target and depth buffer.
constexpr int TW = 300, TH = 4;

// A stage's coordinate set, address modes, border and filters.
void RandomSampling(std::mt19937& rng, StageState& stage)
{
    // Set 0 or 1; RandomCase marks both sets as needed, so either choice has coordinates.
    stage.coordSet = (int)(rng() % 2);
    stage.addressU = Pick(rng, ADDRESS);
    stage.addressV = Pick(rng, ADDRESS);
    stage.border = rng();
    // 1 or 2 is D3DTEXF_POINT or D3DTEXF_LINEAR; the mip filter below runs from 0, which adds
    // D3DTEXF_NONE.
    stage.magFilter = 1 + rng() % 2;
    stage.minFilter = 1 + rng() % 2;
    stage.mipFilter = rng() % 3;
}

// All choices come from the one generator in sequence, so an extra draw anywhere in here shifts
// the rest of this case and the cases after it. The caller's Case must stay in place, or have its
// pointers renewed, while its state is in use.
void RandomCase(std::mt19937& rng, Case& c)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto chance = [&](float p) { return unit(rng) < p; };
    DrawState& st = c.st;
    // Clears what is not drawn below, such as the stages past stageCount, so that no leftover
    // memory can make two runs differ.
    std::memset(&st, 0, sizeof(st));
    st.targetFormat = Pick(rng, TARGET_FORMATS);
    st.targetBpp = BytesPerPixel(st.targetFormat);
    // Rows are packed without padding, 600 bytes for a two-byte format, so a write past the end of
    // a row lands in the next one, where comparing whole buffers shows it.
    st.targetPitch = TW * st.targetBpp;
    c.target.resize((size_t)st.targetPitch * TH);
    // Random starting pixels and depths give blends, write masks and depth tests varied values to
    // work against.
    for (uint8_t& b : c.target)
        b = (uint8_t)rng();
    c.depth.resize((size_t)TW * TH);
    for (uint16_t& z : c.depth)
        z = (uint16_t)rng();
    st.target = c.target.data();
    // Counted in 16-bit depth values, whereas targetPitch is in bytes.
    st.depthPitch = TW;
    // One case in five has no depth buffer, although zTest and zWrite may still be set.
    st.depth = chance(0.8f) ? c.depth.data() : nullptr;
    st.zTest = chance(0.6f);
    st.zWrite = chance(0.6f);
    // 1 to 8 spans D3DCMP_NEVER to D3DCMP_ALWAYS, as does alphaFunc further down.
    st.zFunc = 1 + rng() % 8;
    st.clipX0 = st.clipY0 = 0;
    st.clipX1 = TW;
    st.clipY1 = TH;
    // Zero, one or two stages; with zero the loop below binds no texture at all.
    st.stageCount = (int)(rng() % 3);
    for (int s = 0; s < st.stageCount; ++s) {
        StageState& stage = st.stages[s];
        // The two modifiers are drawn independently, so an argument can carry both.
        auto arg = [&]() {
            DWORD a = Pick(rng, ARGS);
            if (chance(0.15f)) a |= D3DTA_COMPLEMENT;
            if (chance(0.15f)) a |= D3DTA_ALPHAREPLICATE;
            return a;
        };
        stage.colorOp = Pick(rng, OPS);
        stage.colorArg1 = arg();
        stage.colorArg2 = arg();
        stage.alphaOp = chance(0.15f) ? (DWORD)D3DTOP_DISABLE : Pick(rng, OPS);
        stage.alphaArg1 = arg();
        stage.alphaArg2 = arg();
        RandomSampling(rng, stage);
        // The levels are bound below whatever comes out here, so the flag and the bound levels can
        // disagree.
        stage.hasTexture = chance(0.9f);
        // Powers of two and not, one level or a chain.
        const int sizes[] = {1, 2, 3, 5, 8, 16, 64, 256};
        const int w = Pick(rng, sizes), h = Pick(rng, sizes);
        const int levels = 1 + (int)(rng() % 5);
        // The texture must be in its final place in the case before BindLevels takes pointers into
        // it.
        c.textures[s] = MakeTexture(rng, w, h, levels);
        BindLevels(stage, c.textures[s], w, h);
    }
    for (int k = 0; k < 4; ++k)
        st.tfactor[k] = (float)(rng() % 256) / 255.0f;
    st.alphaTest = chance(0.3f);
    st.alphaFunc = 1 + rng() % 8;
    st.alphaRef = (int)(rng() % 256);
    st.blend = chance(0.5f);
    st.srcBlend = Pick(rng, BLENDS);
    st.dstBlend = Pick(rng, BLENDS);
    // 1 to 5 spans D3DBLENDOP_ADD to D3DBLENDOP_MAX.
    st.blendOp = 1 + rng() % 5;
    st.specular = chance(0.3f);
    // Three cases in ten take any mask from 0 to 15, including 0, which writes no channel.
    st.colorWriteMask = chance(0.7f) ? 0xF : rng() % 16;
    // What the stages read, as the draw call works it out.
    bool readsFactor = false, readsSpecular = false;
    // A need flag has to be true whenever something reads the value, but may be true without a
    // reader; the extra chance() terms produce that case. Arguments count even where the operation
    // ignores them, and D3DTA_SELECTMASK strips the modifiers first, so a complemented texture
    // argument still counts as a texture read.
    for (int s = 0; s < st.stageCount; ++s) {
        StageState& stage = st.stages[s];
        const DWORD args[4] = {stage.colorArg1, stage.colorArg2, stage.alphaArg1, stage.alphaArg2};
        bool readsTexture = stage.colorOp == D3DTOP_BLENDTEXTUREALPHA || stage.alphaOp == D3DTOP_BLENDTEXTUREALPHA;
        readsFactor = readsFactor || stage.colorOp == D3DTOP_BLENDFACTORALPHA || stage.alphaOp == D3DTOP_BLENDFACTORALPHA;
        for (DWORD a : args) {
            readsTexture = readsTexture || (a & D3DTA_SELECTMASK) == D3DTA_TEXTURE;
            readsFactor = readsFactor || (a & D3DTA_SELECTMASK) == D3DTA_TFACTOR;
            readsSpecular = readsSpecular || (a & D3DTA_SELECTMASK) == D3DTA_SPECULAR;
        }
        stage.usesTexture = readsTexture || chance(0.1f);
    }
    // Drawn without regard to the arguments, so both pipelines also have to agree where a stage
    // names the diffuse colour and this is false.
    st.needDiffuse = chance(0.9f);
    st.needSpecular = st.specular || readsSpecular || chance(0.2f);
    st.needFactor = readsFactor || chance(0.2f);
    st.needCoords[0] = st.needCoords[1] = true;

    AttributePlanes& p = c.planes;
    std::memset(&p, 0, sizeof(p));
    p.originX = unit(rng) * TW;
    p.originY = unit(rng) * TH;
    p.perspective = chance(0.7f);
    p.constantDiffuse = chance(0.3f);
    const float scale = chance(0.2f) ? 40.0f : 1.0f; // now and then coordinates far outside the texture
    for (int a = 0; a < ATTR_COUNT; ++a) {
        // Bases run from -0.2 to 1.2, so values outside 0..1 occur at both ends. Slopes reach 0.01
        // per pixel, up to 3 over a full row.
        p.base[a] = unit(rng) * 1.4f - 0.2f;
        p.dx[a] = (unit(rng) - 0.5f) * 0.02f;
        p.dy[a] = (unit(rng) - 0.5f) * 0.02f;
        // Relies on the attributes from ATTR_U0 on being the ones to scale; with a scale of 40 a
        // base lies between -8 and 48.
        if (a >= ATTR_U0) {
            p.base[a] *= scale;
            p.dx[a] *= scale * (chance(0.3f) ? 0.01f : 1.0f);
        }
    }
    // Must follow the loop, which has already put an ordinary random plane into ATTR_RHW. The
    // least base is 0.3, and the slopes take away at most 0.0005 * 300 + 0.005 * 4 = 0.17, which
    // leaves 0.13.
    if (p.perspective) { // 1/w stays positive across the target
        p.base[ATTR_RHW] = 0.3f + unit(rng) * 2.0f;
        p.dx[ATTR_RHW] = (unit(rng) - 0.5f) * 0.001f;
        p.dy[ATTR_RHW] = (unit(rng) - 0.5f) * 0.01f;
    } else {
        p.base[ATTR_RHW] = 1.0f;
        p.dx[ATTR_RHW] = p.dy[ATTR_RHW] = 0.0f;
    }
    if (chance(0.05f)) p.base[ATTR_U0] = std::nanf(""); // bad input still gives the same picture
    c.y = (int)(rng() % TH);
    // At most TW - 2, so at least two pixels remain to the right edge. For x0 = 295 five remain,
    // and the count below comes out as 1 to 5 whether a short or a long span is drawn.
    c.x0 = (int)(rng() % (TW - 1));
    // Short spans (a few pixels, as small triangles give) as often as long ones.
    c.count = 1 + (int)(rng() % (chance(0.4f) ? std::min(12, TW - c.x0) : TW - c.x0));

    std::ostringstream d;
    d << "format " << st.targetFormat << " stages " << st.stageCount;
    for (int s = 0; s < st.stageCount; ++s) {
        const StageState& stage = st.stages[s];
        d << " [op " << stage.colorOp << " " << stage.colorArg1 << " " << stage.colorArg2 << " alpha " << stage.alphaOp
          << " " << stage.alphaArg1 << " " << stage.alphaArg2 << " address " << stage.addressU << "/"
          << stage.addressV << " filter " << stage.magFilter << "/" << stage.minFilter << "/" << stage.mipFilter
          << " size " << stage.levels[0].width << "x" << stage.levels[0].height << " levels " << stage.levelCount
          << "]";
    }
    d << " z " << st.zTest << st.zWrite << " func " << st.zFunc << " alpha test " << st.alphaTest << " "
      << st.alphaFunc << " " << st.alphaRef << " blend " << st.blend << " " << st.srcBlend << " " << st.dstBlend
      << " op " << st.blendOp << " mask " << st.colorWriteMask << " perspective " << p.perspective << " span "
      << c.x0 << "+" << c.count;
    c.describe = d.str();
}

// A random case narrowed to the states of most textured draws (the fast pipeline shades those in one
// pass): one stage whose colour and alpha select or multiply the texture and the diffuse colour, no
// specular, alpha test or blend; now and then one thing outside that, to cross the line both ways.
void CommonTexturedCase(std::mt19937& rng, Case& c)
{
    // Supplies the buffers, planes, span and blend settings. It may have drawn no stage at all and
    // left stage 0 zeroed, so each field of the stage that shading needs is set again below.
    RandomCase(rng, c);
    DrawState& st = c.st;
    StageState& stage = st.stages[0];
    const DWORD ops[] = {D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE};
    const DWORD args[] = {D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTA_CURRENT};
    st.stageCount = 1;
    stage.colorOp = Pick(rng, ops);
    stage.colorArg1 = Pick(rng, args);
    stage.colorArg2 = Pick(rng, args);
    stage.alphaOp = rng() % 4 == 0 ? (DWORD)D3DTOP_DISABLE : Pick(rng, ops);
    stage.alphaArg1 = Pick(rng, args);
    stage.alphaArg2 = Pick(rng, args);
    RandomSampling(rng, stage);
    stage.hasTexture = true;
    stage.usesTexture = true;
    const int sizes[] = {1, 3, 8, 64, 256};
    const int w = Pick(rng, sizes), h = Pick(rng, sizes);
    // Up to nine levels, the full chain from 256 down to 1. The assignment frees the texture bound
    // by RandomCase, so the stage's level pointers are stale until the next line.
    c.textures[0] = MakeTexture(rng, w, h, 1 + (int)(rng() % 9));
    BindLevels(stage, c.textures[0], w, h);
    // Only the switches are cleared; the alpha function, reference and blend factors from
    // RandomCase remain and take effect when the switch below turns a test or blend back on.
    st.specular = st.alphaTest = st.blend = st.needSpecular = st.needFactor = false;
    // Four values of twelve step outside the common states, so about two cases in three stay
    // within them.
    switch (rng() % 12) {
    case 0: stage.colorArg1 |= D3DTA_COMPLEMENT; break;
    // needFactor was cleared above, so it has to be raised together with the argument that reads
    // the factor.
    case 1: stage.alphaArg2 = D3DTA_TFACTOR; st.needFactor = true; break;
    case 2: st.alphaTest = true; break;
    case 3: st.blend = true; break;
    default: break;
    }
    c.describe = "common: " + c.describe;
}

// Runs `fast` on the case's buffers and keeps what it drew in fastTarget and fastDepth, then runs
// `reference` on the buffers as they were before; the case's buffers hold the reference's picture.
template <class Fast, class Reference>
void FastThenReference(Case& c, Fast fast, Reference reference, std::vector<uint8_t>& fastTarget,
                       std::vector<uint16_t>& fastDepth)
{
    // Saved before anything is drawn: both runs must start from the same pixels and depths, since
    // blends and depth tests read them.
    const std::vector<uint8_t> target = c.target;
    const std::vector<uint16_t> depth = c.depth;
    fast();
    fastTarget = c.target;
    fastDepth = c.depth;
    c.target = target;
    c.depth = depth;
    // The state holds raw pointers, so they are taken afresh after the vectors were assigned. A
    // null depth pointer stays null, which keeps a case without a depth buffer as it was.
    c.st.target = c.target.data();
    if (c.st.depth) c.st.depth = c.depth.data();
    reference();
}

void ExpectFastMatchesReference(void (*makeCase)(std::mt19937&, Case&), unsigned seed, int cases)
{
    ForEveryTarget([&]() {
        // Seeded inside the lambda, so each target gets the same cases and a case number in a
        // failure means the same case on all of them.
        std::mt19937 rng(seed);
        for (int n = 0; n < cases; ++n) {
            Case c;
            makeCase(rng, c);
            std::vector<uint8_t> fastTarget;
            std::vector<uint16_t> fastDepth;
            FastThenReference(
                c, [&]() { ShadeSpan(c.st, c.planes, c.y, c.x0, c.count); },
                [&]() { ReferenceShadeSpan(c.st, c.planes, c.y, c.x0, c.count); }, fastTarget, fastDepth);
            const int bpp = c.st.targetBpp;
            // Goes over the whole row, not just the span, so a pixel touched to the left or right
            // of it is reported with its position. For row 2, pixel 10 of a two-byte format the
            // offset is 2 * 600 + 10 * 2 = 1220.
            for (int x = 0; x < TW; ++x) {
                const size_t at = (size_t)c.y * c.st.targetPitch + (size_t)x * bpp;
                ASSERT_EQ(std::memcmp(&fastTarget[at], &c.target[at], (size_t)bpp), 0)
                    << "case " << n << " pixel " << x << ": " << c.describe;
                ASSERT_EQ(fastDepth[(size_t)c.y * TW + x], c.depth[(size_t)c.y * TW + x])
                    << "case " << n << " pixel " << x << ": " << c.describe;
            }
            // The span's row has already matched, so a difference found here lies in one of the
            // other rows.
            ASSERT_EQ(fastTarget, c.target) << "case " << n << " changed another row: " << c.describe;
        }
    });
}

TEST(PixelPipelineReference, FastSpansMatchTheReferenceOverRandomStates)
{
    ExpectFastMatchesReference(RandomCase, 20261231u, 4000);
}

TEST(PixelPipelineReference, FastSpansMatchTheReferenceForTheCommonTexturedStates)
{
    ExpectFastMatchesReference(CommonTexturedCase, 20270101u, 3000);
}

TEST(PixelPipelineReference, ShortSpansOfSeveralRowsShadedTogetherMatchTheReference)
{
    // Up to one span on each row, as a small triangle gives: the fast pipeline packs them into shared
    // vectors (more than one chunk's worth now and then); each pixel must still be the reference's.
    ForEveryTarget([&]() {
        std::mt19937 rng(20270102u);
        for (int n = 0; n < 3000; ++n) {
            Case c;
            CommonTexturedCase(rng, c);
            // At most one span per row, so TH entries are enough and no two spans overlap; the
            // order in which the reference draws them cannot matter. The case's own y, x0 and
            // count are not used.
            SpanPiece spans[TH];
            int count = 0;
            for (int y = 0; y < TH; ++y) {
                // Leaves out about one row in four; now and then all four are skipped and
                // ShadeSpans gets a count of 0.
                if (rng() % 4 == 0) continue;
                const int x0 = (int)(rng() % (TW - 1));
                const int length = 1 + (int)(rng() % (rng() % 3 == 0 ? 40 : 6));
                // Cut at the right edge: a length of 6 from x0 = 298 becomes 2.
                spans[count++] = SpanPiece{y, x0, std::min(length, TW - x0)};
            }
            std::vector<uint8_t> fastTarget;
            std::vector<uint16_t> fastDepth;
            FastThenReference(
                c, [&]() { ShadeSpans(c.st, c.planes, spans, count); },
                [&]() {
                    for (int s = 0; s < count; ++s)
                        ReferenceShadeSpan(c.st, c.planes, spans[s].y, spans[s].x, spans[s].count);
                },
                fastTarget, fastDepth);
            // Whole buffers are compared, so writes to skipped rows or beside a span fail as well.
            ASSERT_EQ(fastTarget, c.target) << "case " << n << " (" << count << " spans): " << c.describe;
            ASSERT_EQ(fastDepth, c.depth) << "case " << n << " (" << count << " spans): " << c.describe;
        }
    });
}

TEST(PixelPipelineReference, SpansShadedFromSeveralThreadsAtOnceMatchTheReference)
{
    // Every thread shades its own copy of the same cases; each result is the reference's.
    std::mt19937 rng(99);
    // The copies made below keep pointing at the textures of these cases, which the threads share
    // and only read, so the vector must live unchanged until the threads are joined.
    std::vector<Case> cases(64);
    for (Case& c : cases)
        RandomCase(rng, c);
    std::vector<std::vector<uint8_t>> expected;
    for (Case& c : cases) {
        Case copy = c;
        copy.st.target = copy.target.data();
        if (copy.st.depth) copy.st.depth = copy.depth.data();
        ReferenceShadeSpan(copy.st, copy.planes, copy.y, copy.x0, copy.count);
        expected.push_back(copy.target);
    }
    std::vector<std::thread> threads;
    // One counter per thread, so the increments need no lock; they are read only after the joins.
    std::vector<int> mismatches(4, 0);
    // `t` is captured by value because the loop changes it while the threads run; the rest is
    // shared by reference.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t]() {
            for (int round = 0; round < 20; ++round)
                for (size_t i = 0; i < cases.size(); ++i) {
                    Case copy = cases[i];
                    // Without this the threads would draw into the shared buffers of cases[i] and
                    // into each other's pictures.
                    copy.st.target = copy.target.data();
                    if (copy.st.depth) copy.st.depth = copy.depth.data();
                    ShadeSpan(copy.st, copy.planes, copy.y, copy.x0, copy.count);
                    if (copy.target != expected[i]) ++mismatches[(size_t)t];
                }
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(mismatches[(size_t)t], 0) << "thread " << t;
}

TEST(PixelPipelineReference, FastSamplerMatchesTheReferenceForEveryModeAndFilter)
{
    ForEveryTarget([&]() {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> coord(-3.0f, 3.0f);
        // With four levels, 0 to 3, this range reaches one level below the first and three past
        // the last, so clamping at both ends is covered.
        std::uniform_int_distribution<int32_t> lodOf(-LOD_ONE, 6 * LOD_ONE);
        // Not a power of two, and a power of two, each with its chain of levels.
        const int sizes[2][2] = {{5, 3}, {8, 4}};
        for (const auto& size : sizes) {
            const TestTexture t = MakeTexture(rng, size[0], size[1], 4);
            StageState stage;
            std::memset(&stage, 0, sizeof(stage));
            stage.hasTexture = stage.usesTexture = true;
            BindLevels(stage, t, size[0], size[1]);
            stage.border = 0x80402010;
            // 5 * 5 address pairs times 2 * 2 * 3 filters makes 300 combinations for each size,
            // each with fresh coordinates.
            for (DWORD mu : ADDRESS)
                for (DWORD mv : ADDRESS)
                    for (DWORD mag : {D3DTEXF_POINT, D3DTEXF_LINEAR})
                        for (DWORD min : {D3DTEXF_POINT, D3DTEXF_LINEAR})
                            for (DWORD mip : {D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_LINEAR}) {
                                stage.addressU = mu;
                                stage.addressV = mv;
                                stage.magFilter = mag;
                                stage.minFilter = min;
                                stage.mipFilter = mip;
                                // 37 leaves a remainder for vectors of 4, 8 or 16 lanes, so the
                                // tail is handled too.
                                constexpr int n = 37; // not a whole number of vectors
                                float u[n], v[n];
                                int32_t lod[n];
                                // Stored channel by channel: channel k of pixel i is at k * n + i,
                                // so channel 2 of pixel 5 is at 79. The reference returns the four
                                // channels of one pixel instead.
                                uint32_t fast[4 * n];
                                for (int i = 0; i < n; ++i) {
                                    u[i] = coord(rng);
                                    v[i] = coord(rng);
                                    lod[i] = lodOf(rng);
                                }
                                // These replace two random coordinates: a NaN, and a value far too
                                // large for a 32-bit integer. Both samplers must still arrive at
                                // the same texel.
                                u[0] = std::nanf("");
                                v[1] = 1e30f;
                                FastSampleStage(stage, u, v, lod, n, fast);
                                for (int i = 0; i < n; ++i) {
                                    uint32_t ref[4];
                                    ReferenceSampleFixed(stage, u[i], v[i], lod[i], ref);
                                    for (int k = 0; k < 4; ++k)
                                        ASSERT_EQ(fast[k * n + i], ref[k])
                                            << "address " << mu << "/" << mv << " filter " << mag << "/" << min
                                            << " mip " << mip << " pixel " << i << " channel " << k << " size "
                                            << size[0] << "x" << size[1];
                                }
                            }
        }
    });
}

TEST(PixelPipelineReference, FastRowConversionsMatchTheReferenceForEveryTargetFormat)
{
    ForEveryTarget([&]() {
        std::mt19937 rng(3);
        for (D3DFORMAT f : TARGET_FORMATS)
            for (int count : {1, 7, 64, 65, 150}) {
                const int bpp = BytesPerPixel(f);
                std::vector<uint8_t> packed((size_t)count * bpp);
                for (uint8_t& b : packed)
                    b = (uint8_t)rng();
                std::vector<uint32_t> fast((size_t)count), ref((size_t)count);
                FastDecodeRow(f, packed.data(), fast.data(), count);
                DecodeRow(f, packed.data(), ref.data(), count);
                ASSERT_EQ(fast, ref) << "decode format " << f << " count " << count;
                // Encoding starts from fresh random colours rather than the decoded row, so the
                // low bits that narrow formats drop are random as well.
                std::vector<uint32_t> argb((size_t)count);
                for (uint32_t& c : argb)
                    c = rng();
                std::vector<uint8_t> fastOut((size_t)count * bpp), refOut((size_t)count * bpp);
                FastEncodeRow(f, argb.data(), fastOut.data(), count);
                EncodeRow(f, argb.data(), refOut.data(), count);
                // Whole bytes are compared, so the unused bits of the X formats have to match too.
                ASSERT_EQ(fastOut, refOut) << "encode format " << f << " count " << count;
            }
    });
}

TEST(PixelPipelineReference, FixedPointKeepsEveryByteAndRoundsProducts)
{
    for (uint32_t b = 0; b < 256; ++b) {
        ASSERT_EQ(fx::ToByte(fx::FromByte(b)), b);
        // The same byte must also come back when it enters as a float fraction of 255.
        ASSERT_EQ(fx::ToByte(fx::FromFloat((float)b / 255.0f)), b);
        ASSERT_EQ(fx::Mul(fx::FromByte(b), fx::ONE), fx::FromByte(b)); // times white changes nothing
    }
    EXPECT_EQ(fx::FromByte(255), fx::ONE);
    EXPECT_EQ(fx::Mul(fx::ONE, fx::ONE), fx::ONE);
    // The third argument is the weight of the second value: 0 gives the first, ONE the second,
    // HALF the midpoint.
    EXPECT_EQ(fx::Lerp(100, 200, 0), 100u);
    EXPECT_EQ(fx::Lerp(100, 200, fx::ONE), 200u);
    EXPECT_EQ(fx::Lerp(100, 200, fx::HALF), 150u);
    // Products stay within half a byte step of the exact product.
    for (uint32_t a = 0; a < 256; a += 5)
        for (uint32_t b = 0; b < 256; b += 3) {
            const float exact = (float)a * (float)b / 255.0f;
            // Rounding to a whole byte alone can be off by 0.5; the other 0.01 allows for
            // fixed-point and float error. For 100 and 99 the exact product is 38.82, so 39 passes
            // and 38 fails.
            EXPECT_NEAR((float)fx::ToByte(fx::Mul(fx::FromByte(a), fx::FromByte(b))), exact, 0.51f) << a << " " << b;
        }
}

} // namespace
