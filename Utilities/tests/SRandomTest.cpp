// SRandom: exact sequences, the table cycle and the guarded edge cases.
#include "Utilities/SRandom.h"
#include "Utilities/tests/support/ReportCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Pins down the random generator's exact numbers. There are two separate sequences, a free one and
// a synchronised one that must be seeded before use, and each has its own state and its own
// position in the table of 256 values. Tests set a known state, draw, and compare with values
// worked out from the step. The state is shared by the whole process, so tests that seed the
// synchronised sequence clear the seed at their end.
constexpr const char* kFile = "Utilities/SRandom.cpp";
}

TEST(SRandomTest, SynchronisedSequencesMatchTheGeneratorExactly)
{
    ReportCapture reports;
    struct Case
    {
        u32 seed;
        u32 draws[5];
    };
    // The wrap matters: 3000000000 * 2273 + 31 is reduced modulo 2^32 first.
    const Case cases[] = {
        {0, {2304, 5237023, 308036939, 88293130, 116007126}},
        {1, {2304, 5237023, 308036939, 88293130, 116007126}},
        {3000000000u, {310516897, 142078177, 391751755, 105316683, 155837431}},
        {300, {681931, 261837003, 303034017, 313361121, 165045048}},
    };
    for (const Case& c : cases)
    {
        SRandom::SetSyncSeed(c.seed);
        for (u32 expected : c.draws)
        {
            // A draw is the new state modulo the argument. This largest argument exceeds every
            // expected value, so the state itself comes back.
            EXPECT_EQ(SRandom::SyncRandom(0xFFFFFFFFu), expected) << "seed " << c.seed;
        }
    }
    SRandom::SetSyncSeed(0);
    EXPECT_EQ(SRandom::GetSyncState(), 1u);
    EXPECT_EQ(SRandom::GetSyncTableIndex(), 1u);
    SRandom::SetSyncSeed(300);
    // The table position is the seed modulo 256: 300 - 256 = 44.
    EXPECT_EQ(SRandom::GetSyncTableIndex(), 44u);
    SRandom::SetSyncSeed(300);
    EXPECT_EQ(SRandom::SyncRandom(1000), 681931u % 1000u);
    EXPECT_EQ(SRandom::SyncRandom(1), 0u);
    EXPECT_TRUE(reports.Errors().empty());
    SRandom::ClearSyncSeed();
}

TEST(SRandomTest, SignedAndScaledDrawsUseTheirFloatSteps)
{
    // Free sequence from a known state: state 1 draws 2304 first.
    SRandom::SetFreeState(1);
    // The draw is taken modulo 100001, shifted by 50000 and scaled: (2304 - 50000) * 0.00002 is
    // about -0.954.
    EXPECT_FLOAT_EQ(SRandom::RandomSigned(), (2304.0f - 50000.0f) * 0.00002f);
    SRandom::SetFreeState(1);
    EXPECT_FLOAT_EQ(SRandom::RandomScaled(10.0f), 2304.0f * 10.0f * 0.00001f);

    // Find states whose next draw of 100001 is 0 and 100000 to check the ends.
    auto state_for_draw = [](u32 wanted)
    {
        // Tries start states upwards until one steps to the wanted remainder. Step only computes
        // the next state, so the search does not disturb the free sequence. The loop has no limit
        // and relies on such a state existing.
        for (u32 s = 1;; ++s)
        {
            if (SRandom::Step(s) % 100001u == wanted)
            {
                return s;
            }
        }
    };
    // Remainders 0, 50000 and 100000 are the lower end, the middle and the upper end of the range,
    // giving -1, 0 and 1.
    SRandom::SetFreeState(state_for_draw(0));
    EXPECT_EQ(SRandom::RandomSigned(), -1.0f);
    // The exact product 50000 * 0.00002f is 0.99999997, which a 32-bit result holds as 1.
    SRandom::SetFreeState(state_for_draw(100000));
    EXPECT_EQ(SRandom::RandomSigned(), 1.0f);
    SRandom::SetFreeState(state_for_draw(50000));
    EXPECT_EQ(SRandom::RandomSigned(), 0.0f);
}

TEST(SRandomTest, TableValueWrapsRoundTheTable)
{
    EXPECT_FLOAT_EQ(RANDOM_TABLE[0], -0.139244f);
    EXPECT_FLOAT_EQ(RANDOM_TABLE[3], -0.68638f);
    EXPECT_FLOAT_EQ(RANDOM_TABLE[7], 0.206177f);
    float lo = RANDOM_TABLE[0], hi = RANDOM_TABLE[0], sum = 0.0f;
    for (float v : RANDOM_TABLE)
    {
        lo = std::fmin(lo, v);
        hi = std::fmax(hi, v);
        sum += v;
    }
    // Entry 3 holds this lower bound, so it is the smallest value of the table.
    EXPECT_GE(lo, -0.68638f);
    EXPECT_LE(hi, 0.762774f);
    EXPECT_NEAR(sum / 256.0f, 0.0f, 0.02f);

    // TableValue reads first and moves on afterwards. Entry 255 therefore comes first, and the
    // next 256 reads run through entries 0 to 255.
    SRandom::SetFreeTableIndex(255);
    EXPECT_EQ(SRandom::TableValue(), RANDOM_TABLE[255]);
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ(SRandom::TableValue(), RANDOM_TABLE[i]);
    }
    SRandom::SetFreeTableIndex(1000); // out of range reads entry 0
    EXPECT_EQ(SRandom::TableValue(), RANDOM_TABLE[0]);
    // An index past the end is not wrapped: 1000 modulo 256 would be 232, but entry 0 is read and
    // the position moves on to 1.
    EXPECT_EQ(SRandom::GetFreeTableIndex(), 1u);

    SRandom::SetSyncSeed(254);
    EXPECT_EQ(SRandom::SyncTableValue(), RANDOM_TABLE[254]);
    EXPECT_EQ(SRandom::SyncTableValue(), RANDOM_TABLE[255]);
    EXPECT_EQ(SRandom::SyncTableValue(), RANDOM_TABLE[0]);
    SRandom::ClearSyncSeed();
}

TEST(SRandomTest, UnitVectorsHaveUnitLength)
{
    SRandom::SetSyncSeed(77);
    for (int i = 0; i < 500; ++i)
    {
        // The free and the synchronised form are drawn in turn, 500 times each, since a single
        // random vector proves little.
        EXPECT_NEAR(Length(SRandom::RandomUnitVector()), 1.0f, 1e-6f);
        EXPECT_NEAR(Length(SRandom::SyncRandomUnitVector()), 1.0f, 1e-6f);
    }
    SRandom::ClearSyncSeed();
}

TEST(SRandomTest, RandomPerpendicularIsPerpendicularAndEndsForDegenerateInput)
{
    ReportCapture reports;
    SRandom::SetSyncSeed(5);
    // The last input is the hard one: 1e-20 squared is 1e-40, below the smallest normal float, so
    // a length taken from float squares loses precision.
    const Vector3 inputs[] = {Vector3(0, 0, 1), Vector3(3, -4, 12), Vector3(0.001f, 0, 0),
                              Vector3(1e-20f, 0, 0)};
    for (const Vector3& v : inputs)
    {
        for (int i = 0; i < 20; ++i)
        {
            Vector3 p = SRandom::RandomPerpendicular(v);
            EXPECT_NEAR(Length(p), 1.0f, 1e-5f);
            // Dividing out the length of the input lets one tolerance serve both very short and
            // longer vectors.
            EXPECT_NEAR(Dot(p, Normalise(v)), 0.0f, 1e-4f);
        }
    }
    // A zero or non-number vector ends with some unit vector.
    const Vector3 degenerate[] = {ZERO_VECTOR, Vector3(NAN, 0, 0), Vector3(INFINITY, 1, 0)};
    // No perpendicular direction is defined for these, so only unit length is checked. The call
    // must also return, where redrawing until a good vector turns up might go on for ever.
    for (const Vector3& v : degenerate)
    {
        EXPECT_NEAR(Length(SRandom::RandomPerpendicular(v)), 1.0f, 1e-5f);
    }
    EXPECT_TRUE(reports.Errors().empty());
    SRandom::ClearSyncSeed();
}

TEST(SRandomTest, GuardedDrawsReportAndNeverDivideByZero)
{
    ReportCapture reports;
    // The argument is signed here, so negative values are refused like 0: the result is 0, with
    // one report each.
    for (int n : {0, -1, -1000})
    {
        EXPECT_EQ(SRandom::Random(n), 0u);
    }
    EXPECT_EQ(reports.CountAssertions(kFile, 280), 3);

    SRandom::SetSyncSeed(9);
    const u32 before = SRandom::GetSyncState();
    EXPECT_EQ(SRandom::SyncRandom(0), 0u);
    EXPECT_EQ(reports.CountAssertions(kFile, 170), 1);
    // Even the refused draw steps the state once, so the draws that follow stay the same as after
    // a valid call.
    EXPECT_EQ(SRandom::GetSyncState(), SRandom::Step(before)); // the draw order is kept
    SRandom::ClearSyncSeed();
}

TEST(SRandomTest, UnseededSynchronisedDrawsAreReported)
{
    ReportCapture reports;
    SRandom::ClearSyncSeed();
    EXPECT_FALSE(SRandom::IsSyncSeeded());
    // Each of the four synchronised draws checks the seed at its own place, so each count is 1
    // although the log keeps growing.
    SRandom::SyncRandom(10);
    EXPECT_EQ(reports.CountAssertions(kFile, 167), 1);
    SRandom::SyncRandomSigned();
    EXPECT_EQ(reports.CountAssertions(kFile, 145), 1);
    SRandom::SyncRandomScaled(2.0f);
    EXPECT_EQ(reports.CountAssertions(kFile, 156), 1);
    SRandom::SyncTableValue();
    EXPECT_EQ(reports.CountAssertions(kFile, 122), 1);
    reports.Clear();
    // Once a seed is set, the same kinds of call must leave the cleared log empty.
    SRandom::SetSyncSeed(3);
    SRandom::SyncRandom(10);
    SRandom::SyncRandomSigned();
    EXPECT_TRUE(reports.Errors().empty());
    SRandom::ClearSyncSeed();
}

TEST(SRandomTest, GlobalObjectReachesTheSameState)
{
    SRandom::SetFreeState(1);
    // 2304 is below 1000000, so the modulo leaves it unchanged, and the object is seen to use the
    // state set through the class.
    EXPECT_EQ(g_SRandom.Random(1000000), 2304u);
}
