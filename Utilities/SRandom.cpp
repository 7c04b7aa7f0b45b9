// The engine's random numbers. The state lives in a function-local record so
// that the free sequence is seeded before its first use, even from another
// unit's static initialisation.
#include "Utilities/SRandom.h"

#include "VX3D_Util.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

// Produces random integers, floats and unit vectors from two sequences, free and synchronised,
// that share one step function but keep separate states. An integer draw steps its state and takes
// the remainder, the signed and scaled floats are built on integer draws of 0 to 100000, and
// vectors on signed floats. This table is a second source: reading it moves a table index and
// leaves the generator state alone. Any extra, missing or reordered draw shifts all later results
// of its sequence, which matters most for the synchronised one.
const float RANDOM_TABLE[256] = {
    -0.139244f, 0.318229f,  0.024433f,  -0.686380f, -0.373247f, 0.075863f,  -0.324308f, 0.206177f,
    -0.501730f, -0.100416f, -0.447386f, 0.120509f,  0.265234f,  0.381706f,  0.527471f,  -0.366444f,
    -0.104836f, -0.410170f, 0.104136f,  0.032304f,  0.045370f,  -0.346138f, -0.393754f, -0.435376f,
    0.111777f,  0.549095f,  0.046757f,  0.162297f,  0.151625f,  0.404581f,  -0.121539f, 0.322421f,
    0.069803f,  0.487555f,  0.451364f,  0.555323f,  -0.243020f, 0.473221f,  -0.459281f, 0.554347f,
    -0.241132f, 0.299728f,  -0.356721f, 0.049795f,  -0.358301f, -0.002054f, -0.048160f, -0.437663f,
    -0.041795f, 0.119827f,  0.282803f,  -0.079348f, -0.356435f, -0.337509f, 0.250621f,  0.144544f,
    0.178568f,  0.123746f,  0.519204f,  0.173480f,  -0.127596f, -0.523956f, 0.225070f,  -0.041010f,
    0.541814f,  0.464733f,  -0.430207f, -0.169255f, -0.001444f, -0.211958f, 0.137124f,  0.423619f,
    -0.391638f, -0.027071f, -0.332166f, 0.176247f,  0.306714f,  -0.130943f, -0.346142f, -0.325734f,
    -0.054162f, -0.307265f, 0.115573f,  -0.117346f, -0.447417f, -0.447874f, -0.310348f, -0.345979f,
    0.460779f,  -0.328831f, 0.006392f,  -0.479871f, -0.055414f, -0.234788f, -0.299082f, 0.227949f,
    0.553185f,  -0.408675f, -0.185842f, -0.409678f, -0.452616f, -0.425103f, 0.100160f,  -0.050504f,
    -0.029504f, 0.556145f,  0.137282f,  0.052266f,  0.762774f,  0.153325f,  0.504291f,  0.282500f,
    -0.257765f, 0.143377f,  0.353092f,  -0.053451f, 0.016195f,  -0.295443f, -0.258054f, -0.354060f,
    0.266236f,  -0.332747f, -0.172052f, -0.002086f, -0.004969f, 0.503027f,  0.214964f,  -0.433984f,
    0.043811f,  -0.188420f, -0.224091f, -0.319755f, -0.110222f, 0.406601f,  0.117738f,  -0.034549f,
    0.514384f,  -0.114934f, 0.122699f,  0.003033f,  0.462822f,  0.452340f,  -0.021503f, 0.556632f,
    0.464778f,  0.180399f,  -0.346051f, 0.217802f,  0.022956f,  0.522692f,  0.417916f,  -0.420024f,
    -0.301163f, 0.114430f,  0.366649f,  0.540805f,  -0.092980f, -0.376192f, -0.530109f, 0.012103f,
    0.168130f,  -0.234611f, 0.471328f,  0.436028f,  -0.061430f, -0.499952f, -0.290557f, 0.387607f,
    0.537213f,  0.228698f,  -0.244878f, 0.364141f,  0.020727f,  -0.324775f, -0.054176f, -0.003622f,
    0.033357f,  -0.123298f, 0.008807f,  -0.371781f, -0.439059f, -0.183944f, 0.317196f,  0.248372f,
    0.242989f,  -0.261060f, 0.417882f,  -0.179050f, 0.238885f,  -0.177871f, 0.034416f,  -0.229471f,
    -0.285331f, -0.429129f, -0.431451f, -0.298927f, 0.357771f,  0.008516f,  0.403639f,  -0.262959f,
    -0.202256f, 0.089265f,  0.504370f,  -0.081885f, 0.511291f,  -0.493487f, -0.067143f, 0.283883f,
    -0.477044f, -0.532772f, -0.375279f, 0.359906f,  0.504069f,  -0.239096f, 0.000871f,  0.057900f,
    -0.466324f, -0.189361f, -0.483198f, -0.006723f, -0.110431f, -0.057053f, -0.067410f, -0.119773f,
    -0.213865f, 0.459645f,  0.145603f,  -0.053585f, 0.427427f,  -0.343763f, 0.106426f,  -0.507979f,
    0.429463f,  0.428475f,  0.004906f,  -0.279736f, 0.282394f,  0.209917f,  -0.036534f, 0.491710f,
    0.329320f,  -0.291488f, -0.159736f, -0.307118f, -0.254407f, 0.304073f,  0.096060f,  -0.006589f,
    0.097311f,  0.225404f,  -0.052626f, 0.044272f,  -0.308989f, -0.097244f, 0.296350f,  0.190633f,
};

SRandom g_SRandom;

namespace
{
constexpr const char* kFile = "Utilities/SRandom.cpp";
constexpr float kHalfRange = 50000.0f;
// Maps a draw of 0 to 100000, less the half range, onto -1 to 1: 75000 gives 25000 * 0.00002 =
// 0.5.
constexpr float kSignedStep = 0.00002f;
constexpr float kScaledStep = 0.00001f;

struct RandomState
{
    u32 free_state;
    u32 free_table_index;
    u32 sync_state = 0;
    u32 sync_table_index = 0;
    bool sync_seeded = false;

    // Runs once, on the first call of State. It reseeds the C library's rand for the whole
    // process, then steps the seed once and takes the table index from the result: seed 2 gives
    // state 4577 and index 225. The synchronised fields keep their zero defaults until
    // SetSyncSeed.
    RandomState()
    {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        int seed;
        do
        {
            seed = std::rand();
        } while (seed == 0);
        free_state = static_cast<u32>(seed);
        free_table_index = 0;
        free_state = SRandom::Step(free_state);
        free_table_index = free_state % 256u;
    }
};

RandomState& State()
{
    static RandomState state;
    return state;
}

float ReadTable(u32* index)
{
    // The stored index names the next entry and may rest at 256: reading entry 255 stores 256, and
    // the next read wraps to entry 0 and stores 1. The test also covers larger values given to
    // SetFreeTableIndex.
    u32 i = *index >= 256u ? 0u : *index;
    *index = i + 1u;
    return RANDOM_TABLE[i];
}

// Draws x, y, z until the squared length is in [0.001, 1], then scales to unit length.
template <class SignedDraw> Vector3 UnitVector(SignedDraw draw)
{
    for (;;)
    {
        Vector3 v;
        v.x = draw();
        v.y = draw();
        v.z = draw();
        float s = Vector3::LengthSquared(v);
        // The upper limit drops the corners of the cube, which would otherwise favour diagonal
        // directions; the lower one keeps the divisor away from zero. About half of the tries
        // pass, so one vector uses a varying number of draws, in multiples of three.
        if (s >= 0.001f && s <= 1.0f)
        {
            return v / std::sqrt(s);
        }
    }
}
} // namespace

u32 SRandom::Random(int n)
{
    VX3D_ASSERT_AT(n >= 1, kFile, 280);
    RandomState& s = State();
    s.free_state = Step(s.free_state);
    if (n < 1)
    {
        return 0;
    }
    // From state 1 the step gives 2304, so Random(10) returns 4.
    return s.free_state % static_cast<u32>(n);
}

float SRandom::RandomSigned()
{
    const float draw = static_cast<float>(Random(100001));
    return static_cast<float>(draw - kHalfRange) * kSignedStep;
}

// A draw of 25000 with scale 2 gives 50000 * 0.00001 = 0.5. A negative scale gives values from
// scale up to 0.
float SRandom::RandomScaled(float scale)
{
    const float draw = static_cast<float>(Random(100001));
    return static_cast<float>(draw * scale) * kScaledStep;
}

Vector3 SRandom::RandomUnitVector()
{
    return UnitVector([] { return RandomSigned(); });
}

float SRandom::TableValue()
{
    return ReadTable(&State().free_table_index);
}

// Sets both the state and the table position, so integer draws and table reads repeat together.
// Seed 300 gives state 300 and index 44; seed 0 is replaced by 1 and repeats the sequence of seed
// 1. The state is not stepped here, so the first draw uses the successor of the seed.
void SRandom::SetSyncSeed(u32 seed)
{
    RandomState& s = State();
    s.sync_seeded = true;
    s.sync_state = seed == 0 ? 1u : seed;
    s.sync_table_index = seed == 0 ? 1u : (seed & 255u);
}

void SRandom::ClearSyncSeed()
{
    // Only the flag is cleared. State and table index stay, so later draws carry on from where the
    // sequence stood.
    State().sync_seeded = false;
}

u32 SRandom::SyncRandom(u32 n)
{
    RandomState& s = State();
    VX3D_ASSERT_AT(s.sync_seeded, kFile, 167);
    VX3D_ASSERT_AT(n != 0, kFile, 170);
    s.sync_state = Step(s.sync_state);
    // Needed besides the assertion, because a remainder by zero is undefined.
    if (n == 0)
    {
        return 0;
    }
    return s.sync_state % n;
}

float SRandom::SyncRandomSigned()
{
    VX3D_ASSERT_AT(State().sync_seeded, kFile, 145);
    const float draw = static_cast<float>(SyncRandom(100001));
    return static_cast<float>(draw - kHalfRange) * kSignedStep;
}

float SRandom::SyncRandomScaled(float scale)
{
    VX3D_ASSERT_AT(State().sync_seeded, kFile, 156);
    const float draw = static_cast<float>(SyncRandom(100001));
    return static_cast<float>(draw * scale) * kScaledStep;
}

Vector3 SRandom::SyncRandomUnitVector()
{
    return UnitVector([] { return SyncRandomSigned(); });
}

// Crosses v with random unit vectors until the product is long enough to normalise. The draws come
// from the synchronised sequence although the name does not say so, and their number depends on v,
// so two runs that must stay in step need the same v here.
Vector3 SRandom::RandomPerpendicular(const Vector3& v)
{
    // |u x v|^2 <= |v|^2, so a short v would never pass the test below and a
    // zero or non-number v never could: work from its direction instead.
    Vector3 axis = v;
    const float length_squared = Vector3::LengthSquared(v);
    // This also catches finite vectors whose squared length leaves the float range: a component of
    // 1e20 overflows to infinity, and one of 1e-30 underflows to zero.
    if (!std::isfinite(length_squared) || length_squared == 0.0f)
    {
        return SyncRandomUnitVector();
    }
    // Applies below a length of about 0.032; longer vectors are used unscaled, since only the
    // direction of the product counts.
    if (length_squared < 0.001f)
    {
        axis = v / std::sqrt(length_squared);
    }
    for (;;)
    {
        const Vector3 c = Cross(SyncRandomUnitVector(), axis);
        const float c_squared = Vector3::LengthSquared(c);
        // Rejects a random vector nearly parallel to the axis, whose product is too short to give
        // a reliable direction.
        if (c_squared >= 0.001f)
        {
            return c / std::sqrt(c_squared);
        }
    }
}

float SRandom::SyncTableValue()
{
    VX3D_ASSERT_AT(State().sync_seeded, kFile, 122);
    return ReadTable(&State().sync_table_index);
}

u32 SRandom::GetFreeState()
{
    return State().free_state;
}

// The value is stored as given and the table index is untouched; resuming a saved free sequence
// exactly takes both setters.
void SRandom::SetFreeState(u32 state)
{
    State().free_state = state;
}

u32 SRandom::GetFreeTableIndex()
{
    return State().free_table_index;
}

void SRandom::SetFreeTableIndex(u32 index)
{
    State().free_table_index = index;
}

u32 SRandom::GetSyncState()
{
    return State().sync_state;
}

u32 SRandom::GetSyncTableIndex()
{
    return State().sync_table_index;
}

bool SRandom::IsSyncSeeded()
{
    return State().sync_seeded;
}
