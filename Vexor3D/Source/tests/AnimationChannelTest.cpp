// Animation channels: key search, evaluation by value type and kind, key upkeep,
// cloning, the clock and the VXM key payload.
#include "VX3D_AnimationChannel.h"

#include "VX3D_BinaryFileStream.h"
#include "VX3D_Database.h"
#include "VX3D_Instance.h"

#include "support/SceneBTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using sceneb::Reports;

namespace
{

// Checks animation channels against small key sets whose results can be worked out by hand. The
// fixture creates a database for each test after the engine is up and deletes it before the engine
// goes down, and MakeFloatChannel supplies the common four-key channel. A typical test sets the
// static animation clock, evaluates a channel into a variable and compares the value. That clock
// is shared by the channels, so each evaluation depends on the last time set.
class AnimationChannelTest : public sceneb::EngineFixture
{
protected:
    void SetUp() override
    {
        sceneb::EngineFixture::SetUp();
        m_db = new VX3D_Database("anim");
    }
    void TearDown() override
    {
        delete m_db;
        sceneb::EngineFixture::TearDown();
    }

    // Four even float keys 0, 10, 20, 30 over 4 seconds.
    AnimationChannel<float>* MakeFloatChannel(int kind)
    {
        // No test deletes the returned channel; it is created in m_db, which TearDown deletes.
        auto* c = new AnimationChannel<float>(m_db, "f", 4);
        c->SetInterpolation(kind);
        for (int i = 0; i < 4; ++i)
            c->SetKey(i, 10.0f * i);
        // Four keys over 4 seconds make each segment one second long, so times in the tests read
        // directly as key plus fraction.
        c->m_duration = 4.0f;
        return c;
    }

    VX3D_Database* m_db = nullptr;
};

// One row of the search table. Fractions may exceed 1 for evenly spaced keys, because a key can
// stay in force a little past its segment.
struct SearchCase
{
    float time;
    float offset;
    bool timed; // key times 0, 1, 3
    int key;
    float fraction;
};

TEST_F(AnimationChannelTest, KeySearchFindsKeyAndFraction)
{
    // Evenly spaced: 5.0 wraps to 1.0, and 0.5 with offset -1 becomes -0.5, which wraps to 3.5,
    // halfway through key 3. Timed: 2.0 lies between times 1 and 3, so the fraction is (2 - 1) / 2
    // = 0.5.
    const SearchCase cases[] = {
        {1.0f, 0.0f, false, 0, 1.0f}, // the 0.05 keeps key 0 in force
        {1.02f, 0.0f, false, 1, 0.02f}, {3.02f, 0.0f, false, 2, 1.02f},
        {5.0f, 0.0f, false, 0, 1.0f},                                // second cycle
        {0.5f, -1.0f, false, 3, 0.5f},                               // offset into the cycle before
        {0.0f, 0.0f, false, 0, 0.0f},   {2.0f, 0.0f, true, 1, 0.5f}, // segment 1..3
        {3.5f, 0.0f, true, 2, 0.5f},                                 // last segment runs to the duration
        {1.0f, 0.0f, true, 1, 0.0f},    {6.0f, 0.0f, true, 1, 0.5f}, // looped
    };
    AnimationChannel<float>* c = MakeFloatChannel(VX3D_INTERP_LINEAR);
    for (const SearchCase& s : cases)
    {
        c->m_time_offset = s.offset;
        // A channel without key times is treated as evenly spaced, so the times of an earlier row
        // must go before an untimed one.
        c->m_key_times.clear();
        if (s.timed)
        {
            // The channel is reused with three of its four keys; the other branch brings the count
            // back to 4.
            c->m_num_keys = 3;
            c->SetKey(0, 0.0f, 0.0f);
            c->SetKey(1, 1.0f, 10.0f);
            c->SetKey(2, 3.0f, 20.0f);
        }
        else
            c->m_num_keys = 4;
        VX3D_AnimationChannel::SetAnimationTime(s.time);
        // The search returns the fraction and leaves the key in m_current_key, so both are checked
        // after one call.
        const float f = c->FindKeyAndFraction();
        EXPECT_EQ(c->m_current_key, s.key) << "t=" << s.time << " timed=" << s.timed;
        EXPECT_NEAR(f, s.fraction, 1e-4f) << "t=" << s.time << " timed=" << s.timed;
    }
    EXPECT_TRUE(Reports::Errors().empty());
}

TEST_F(AnimationChannelTest, EvaluationByKindAndValueType)
{
    // Float, linear: blends, and the last segment blends back to key 0.
    AnimationChannel<float>* f = MakeFloatChannel(VX3D_INTERP_LINEAR);
    // Starts at a value that no key holds, so a missing write shows up.
    float out = -1.0f;
    struct Case
    {
        float time;
        float value;
    };
    // At 3.02 key 2 is still in force with fraction 1.02, so the blend gives 20 + 1.02 * 10 =
    // 30.2. At 3.5 key 3 is halfway back to key 0, which gives 15.
    const Case linear[] = {{0.0f, 0.0f}, {0.5f, 5.0f}, {3.02f, 30.2f}, {3.5f, 15.0f}};
    for (const Case& c : linear)
    {
        VX3D_AnimationChannel::SetAnimationTime(c.time);
        f->Evaluate(&out);
        EXPECT_NEAR(out, c.value, 1e-3f) << c.time;
    }
    // Step writes the key in force unchanged.
    f->SetInterpolation(VX3D_INTERP_STEP);
    // Halfway through key 2, where a blend would give 25.
    VX3D_AnimationChannel::SetAnimationTime(2.5f);
    f->Evaluate(&out);
    EXPECT_EQ(out, 20.0f);

    // Colour: blends then clamps into 0..1.
    AnimationChannel<VX3D_Colour> colour(m_db, "c", 2);
    // Set before the keys, as the tiled kind holds one key more than the count: index 2 exists
    // here although the channel was made for 2.
    colour.SetInterpolation(VX3D_INTERP_TILED_LINEAR);
    colour.SetKey(0, VX3D_Colour(0, 0, 0));
    colour.SetKey(1, VX3D_Colour(1, 1, 1));
    colour.SetKey(2, VX3D_Colour(0, 0, 0));
    colour.m_duration = 2.0f;
    VX3D_AnimationChannel::SetAnimationTime(1.01f); // key 0, fraction 1.01
    VX3D_Colour c(-1, -1, -1);
    colour.Evaluate(&c);
    // The blend from 0 to 1 reaches 1.01 and has to be cut to exactly 1.
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.b, 1.0f);

    // Matrix: always the earlier key, even when linear.
    AnimationChannel<Matrix34> matrix(m_db, "m", 2);
    matrix.SetInterpolation(VX3D_INTERP_LINEAR);
    Matrix34 a{};
    Matrix34 b{};
    // The keys are far enough apart that a blend at this fraction would give about 6.9 instead of
    // 1.
    a.T.x = 1.0f;
    b.T.x = 9.0f;
    matrix.SetKey(0, a);
    matrix.SetKey(1, b);
    VX3D_AnimationChannel::SetAnimationTime(1.5f); // key 0, fraction 0.74
    Matrix34 m{};
    matrix.Evaluate(&m);
    EXPECT_EQ(m.T.x, 1.0f);

    // Bool: one byte, never blended.
    AnimationChannel<bool> flag(m_db, "b", 2);
    flag.SetInterpolation(VX3D_INTERP_LINEAR);
    flag.SetKey(1, true);
    // Starts at 7, so the result shows that the whole byte was replaced with 1.
    u8 byte = 7;
    VX3D_AnimationChannel::SetAnimationTime(2.5f);
    flag.Evaluate(&byte);
    EXPECT_EQ(byte, 1);

    // Vector2 extrapolates with fractions above 1.
    AnimationChannel<Vector2> uv(m_db, "uv", 2);
    uv.SetInterpolation(VX3D_INTERP_LINEAR);
    uv.SetKey(0, Vector2{0.0f, 0.0f});
    uv.SetKey(1, Vector2{1.0f, 2.0f});
    uv.m_duration = 2.0f;
    // The same fraction of 1.01 as in the colour case, but here the result stays unclamped: 1.01 *
    // (1, 2) = (1.01, 2.02).
    VX3D_AnimationChannel::SetAnimationTime(1.01f);
    Vector2 v{};
    uv.Evaluate(&v);
    EXPECT_NEAR(v.x, 1.01f, 1e-4f);
    EXPECT_NEAR(v.y, 2.02f, 1e-4f);
    EXPECT_TRUE(Reports::Errors().empty());
}

TEST_F(AnimationChannelTest, PlayFlagsOfTheCurrentInstance)
{
    struct Case
    {
        int flags;
        float time;
        float value;
    };
    // Without looping, the value holds once the duration is reached: 9.0 gives 30, where a wrapped
    // time of 1.0 would give 10. In reverse the playback ends on the first key instead.
    const Case cases[] = {
        {VX3D_PLAY_LOOP | VX3D_PLAY_REVERSE, 0.5f, 15.0f}, // cycle time 3.5: key 3 halfway back to key 0
        {2, 4.0f, 30.0f},                                  // not looping, ended: the last key
        {2, 9.0f, 30.0f},
        {2 | VX3D_PLAY_REVERSE, 4.0f, 0.0f}, // ended in reverse: the first key
        {2, 0.5f, 5.0f},                     // still playing
        {VX3D_PLAY_LOOP, 4.5f, 5.0f},
    };
    AnimationChannel<float>* f = MakeFloatChannel(VX3D_INTERP_LINEAR);
    VX3D_Instance instance(0.0f);
    // The play flags are taken from the engine's current instance, not from the channel, so the
    // instance must be set before evaluating.
    m_engine->SetCurrentInstance(&instance);
    for (const Case& c : cases)
    {
        instance.SetPlayMode(0, c.flags);
        VX3D_AnimationChannel::SetAnimationTime(c.time);
        float out = -1.0f;
        f->Evaluate(&out);
        EXPECT_NEAR(out, c.value, 1e-3f) << "flags " << c.flags << " t=" << c.time;
    }
    // The instance lives on the stack, so the engine must let go of it before the test returns.
    m_engine->SetCurrentInstance(nullptr);
}

TEST_F(AnimationChannelTest, BoundTargetWinsOverTheObjectArgument)
{
    AnimationChannel<float>* f = MakeFloatChannel(VX3D_INTERP_STEP);
    // The fields on either side show whether the write strays from the bound offset.
    struct Target
    {
        float before;
        float field;
        float after;
    } target{-1.0f, -1.0f, -1.0f};
    // The binding is a base address plus a byte offset to the field.
    f->Bind(&target, static_cast<int>(offsetof(Target, field)));
    float other = -5.0f;
    VX3D_AnimationChannel::SetAnimationTime(3.5f);
    f->Evaluate(&other);
    EXPECT_EQ(target.field, 30.0f);
    EXPECT_EQ(target.before, -1.0f);
    EXPECT_EQ(target.after, -1.0f);
    EXPECT_EQ(other, -5.0f);

    // ApplyCurrentKey writes the chosen key without a search.
    f->m_current_key = 1;
    f->ApplyCurrentKey(nullptr);
    EXPECT_EQ(target.field, 10.0f);

    // Unbound with no object: nothing is written, nothing crashes.
    f->Bind(nullptr);
    f->Evaluate(nullptr);
}

TEST_F(AnimationChannelTest, ChannelsWithoutKeysOrDurationEvaluateSafely)
{
    AnimationChannel<float> empty(m_db, "empty", 0);
    // With no keys there is nothing to write, so this value must survive.
    float out = 3.0f;
    VX3D_AnimationChannel::SetAnimationTime(1.0f);
    empty.Evaluate(&out);
    EXPECT_EQ(out, 3.0f);

    AnimationChannel<float>* f = MakeFloatChannel(VX3D_INTERP_LINEAR);
    // None of these durations can be divided into segments, so evaluation falls back to key 0,
    // whose value is 0.
    for (float duration :
         {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        f->m_duration = duration;
        f->Evaluate(&out);
        EXPECT_EQ(out, 0.0f) << duration; // the first key, unchanged
    }
}

TEST_F(AnimationChannelTest, KeyListUpkeep)
{
    // Only the gaps are compared with duration / keys: the first time is not
    // compared with 0.
    struct Case
    {
        std::vector<float> times;
        float duration;
        bool emptied;
    };
    // Four keys over 4 seconds need gaps of 1; over 6 seconds they would need 1.5, so the times
    // stay. In the last row only the final gap, 1.1, is off, and that is enough to keep them all.
    const Case cases[] = {
        {{0.0f, 1.0f, 2.0f, 3.0f}, 4.0f, true},
        {{0.0f, 1.0f, 2.0f, 3.0f}, 6.0f, false},
        {{0.0f, 0.1f, 0.2f}, 3.0f, false},
        {{0.5f, 1.5f, 2.5f, 3.5f}, 4.0f, true},
        {{0.5f, 1.5f, 2.5f, 3.6f}, 4.0f, false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::PrintToString(k.times) + " over " + std::to_string(k.duration));
        const int n = static_cast<int>(k.times.size());
        AnimationChannel<float> c(m_db, "k", n);
        c.m_duration = k.duration;
        for (int i = 0; i < n; ++i)
            c.SetKey(i, k.times[static_cast<size_t>(i)], 1.0f);
        // Emptying the times returns the channel to even spacing, which is only right when the
        // gaps already match it.
        c.MakeUniformIfEven();
        EXPECT_EQ(c.m_key_times.size(), k.emptied ? 0u : static_cast<size_t>(n));
    }

    // A, A, B with times 0, 1, 2 keeps A, B with times 1, 2.
    AnimationChannel<float> r(m_db, "r", 3);
    r.SetKey(0, 0.0f, 5.0f);
    r.SetKey(1, 1.0f, 5.0f);
    r.SetKey(2, 2.0f, 7.0f);
    // Of two equal neighbours the later one stays, so a blend from A to B still starts at time 1
    // and not at 0.
    r.RemoveRedundantKeys();
    ASSERT_EQ(r.m_num_keys, 2);
    EXPECT_EQ(r.GetKey(0), 5.0f);
    EXPECT_EQ(r.GetKey(1), 7.0f);
    ASSERT_EQ(r.m_key_times.size(), 2u);
    EXPECT_EQ(r.m_key_times[0], 1.0f);
    EXPECT_EQ(r.m_key_times[1], 2.0f);

    // Matrices count as equal within 0.001.
    AnimationChannel<Matrix34> m(m_db, "m", 2);
    Matrix34 a{};
    Matrix34 b{};
    // The limit itself still counts as equal; 0.0011 below is just beyond it.
    b.X.x = 0.001f;
    m.SetKey(0, a);
    m.SetKey(1, b);
    EXPECT_TRUE(m.KeysEqual(0, 1));
    b.X.x = 0.0011f;
    m.SetKey(1, b);
    EXPECT_FALSE(m.KeysEqual(0, 1));
}

TEST_F(AnimationChannelTest, CloneCopiesKeysTimesAndKindButNotTheBinding)
{
    AnimationChannel<float> source(m_db, "src", 3);
    source.SetInterpolation(VX3D_INTERP_TILED_LINEAR);
    // The tiled kind adds one key to the count of 3, and the clone must bring that extra key
    // along.
    ASSERT_EQ(source.GetKeyArraySize(), 4);
    for (int i = 0; i < 4; ++i)
        source.SetKey(i, 1.0f + i);
    // Writing a time creates the time list, which has an entry for each of the 3 counted keys and
    // none for the extra one.
    source.SetKey(0, 0.0f, 1.0f);
    source.m_duration = 9.0f;
    float target = 0;
    source.Bind(&target, 0);
    source.m_time_offset = 2.0f;

    VX3D_Database other("other");
    VX3D_AnimationChannel* cloned = source.Clone(&other);
    ASSERT_NE(cloned, nullptr);
    auto* clone = static_cast<AnimationChannel<float>*>(cloned);
    EXPECT_EQ(clone->GetDatabase(), &other);
    EXPECT_STREQ(clone->GetName(), "src");
    EXPECT_EQ(clone->GetInterpolation(), VX3D_INTERP_TILED_LINEAR);
    ASSERT_EQ(clone->GetKeyArraySize(), 4);
    EXPECT_EQ(clone->GetKey(3), 4.0f);
    EXPECT_EQ(clone->m_key_times.size(), 3u);
    EXPECT_EQ(clone->m_duration, 9.0f);
    // The binding and the time offset belong to the use of the source, so the clone starts without
    // a target and with offset 0.
    EXPECT_EQ(clone->m_target, nullptr);
    EXPECT_EQ(clone->m_time_offset, 0.0f);
    EXPECT_EQ(clone->GetValueType(), VX3D_ANIM_FLOAT);
}

TEST_F(AnimationChannelTest, NullDatabaseLandsInGlobalAndDeletionLeavesTheList)
{
    VX3D_Database* global = m_engine->GetGlobalDatabase();
    // Counts are compared with this starting value, so channels already in the global database do
    // not matter.
    const int before = global->GetCount(VX3D_LIST_ANIMATION_CHANNELS);
    auto* c = new AnimationChannel<Vector2>(nullptr, "g", 1);
    EXPECT_EQ(c->GetDatabase(), global);
    EXPECT_EQ(c->GetType(), VX3D_TYPE_ANIMATION_CHANNEL);
    EXPECT_EQ(global->GetCount(VX3D_LIST_ANIMATION_CHANNELS), before + 1);
    // The destructor takes the channel out of its database list, which the count confirms.
    delete c;
    EXPECT_EQ(global->GetCount(VX3D_LIST_ANIMATION_CHANNELS), before);
}

TEST_F(AnimationChannelTest, SetTimeReturnsThePreviousBaseAndReportsANegativeClock)
{
    // The animation time is the frame time minus the base: -1 - (-5) = 4.
    VX3D_AnimationChannel::SetTime(-5.0f); // frame time -1 at start: 4 seconds in
    EXPECT_EQ(VX3D_AnimationChannel::GetAnimationTime(), 4.0f);
    // Cleared here so that the assertion found below comes from the next base: -1 - 10 = -11, a
    // negative time.
    Reports::Clear();
    const float previous = VX3D_AnimationChannel::SetTime(10.0f);
    EXPECT_EQ(previous, -5.0f);
    EXPECT_LT(VX3D_AnimationChannel::GetAnimationTime(), 0.0f);
    EXPECT_TRUE(Reports::AnyErrorContains("ASSERTION FAILED"));
    // Brings the animation time back to 0 but leaves the base at 10.
    VX3D_AnimationChannel::ResetDelta();
    EXPECT_EQ(VX3D_AnimationChannel::GetAnimationTime(), 0.0f);
    EXPECT_EQ(VX3D_AnimationChannel::GetBaseTime(), 10.0f);
}

TEST_F(AnimationChannelTest, KeysAndHeaderRoundTripThroughAStream)
{
    // The stream opens a bare file name, and the result is read back from this folder, so the
    // folder has to exist first.
    sceneb::ScratchFolder folder;
    AnimationChannel<float> f(m_db, "spin", 3);
    f.m_duration = 2.5f;
    f.SetKey(0, 1.5f);
    f.SetKey(1, -2.0f);
    f.SetKey(2, 8.25f);
    AnimationChannel<VX3D_Colour> colour(m_db, "tint", 2);
    colour.SetKey(0, VX3D_Colour(0.25f, 0.5f, 1.0f));
    colour.SetKey(1, VX3D_Colour(1.0f, 0.0f, 0.5f));
    AnimationChannel<bool> flag(m_db, "on", 2);
    // Key 0 is never set; reading it back as false checks the default as well.
    flag.SetKey(1, true);
    {
        VX3D_BinaryFileStream out;
        ASSERT_EQ(out.OpenWrite("keys.bin"), 0);
        // Only the float channel writes a header. The other two add bare keys, so their types and
        // counts must be known when reading.
        f.WriteHeader(out);
        colour.WriteKeys(out);
        flag.WriteKeys(out);
        // Closed before the file is read back, so that the size check sees all the data.
        out.Close();
    }
    const std::vector<uint8_t> bytes = sceneb::ReadFile(folder.Path() / "keys.bin");
    // name (2 + 4), count, duration, type, zero byte, 3 floats; 2 colours; 2 bools.
    ASSERT_EQ(bytes.size(), 6u + 2 + 4 + 1 + 1 + 12 + 24 + 2);
    // The count follows the 6 name bytes with its low byte first; type and zero byte come after
    // the four duration bytes, at 12 and 13.
    EXPECT_EQ(bytes[6], 3);
    EXPECT_EQ(bytes[12], VX3D_ANIM_FLOAT);
    EXPECT_EQ(bytes[13], 0);
    EXPECT_EQ(bytes[bytes.size() - 1], 1);

    VX3D_BinaryFileStream in;
    // Skips the 14 header bytes, 6 + 2 + 4 + 1 + 1, so the stream starts at the first key value.
    ASSERT_EQ(in.OpenMemory(bytes.data() + 14, static_cast<unsigned>(bytes.size() - 14), "keys"), 0);
    AnimationChannel<float> f2(m_db, "spin", 3);
    AnimationChannel<VX3D_Colour> c2(m_db, "tint", 2);
    AnimationChannel<bool> b2(m_db, "on", 2);
    // Reads must follow the order of the writes, since nothing in the payload separates one
    // channel from the next.
    ASSERT_TRUE(f2.ReadKeys(in));
    ASSERT_TRUE(c2.ReadKeys(in));
    ASSERT_TRUE(b2.ReadKeys(in));
    EXPECT_EQ(f2.GetKey(2), 8.25f);
    EXPECT_EQ(c2.GetKey(0).g, 0.5f);
    EXPECT_FALSE(b2.GetKey(0));
    EXPECT_TRUE(b2.GetKey(1));

    // Short payload: the read fails instead of running past the data.
    VX3D_BinaryFileStream shortIn;
    // Seven bytes hold one float and part of a second, while three keys need 12.
    ASSERT_EQ(shortIn.OpenMemory(bytes.data() + 14, 7, "short"), 0);
    AnimationChannel<float> f3(m_db, "spin", 3);
    EXPECT_FALSE(f3.ReadKeys(shortIn));
}

TEST_F(AnimationChannelTest, AKeyCountTheRecordCannotHoldFailsTheWrite)
{
    sceneb::ScratchFolder folder;
    // The count field has two bytes and ends at 65535, so 70000 cannot be stored.
    AnimationChannel<float> huge(m_db, "huge", 70000);
    VX3D_BinaryFileStream out;
    ASSERT_EQ(out.OpenWrite("huge.bin"), 0);
    huge.WriteHeader(out);
    EXPECT_TRUE(out.HasFailed());
    out.Close();
    // Nothing past the refused count: no 70000 keys behind a wrong count.
    EXPECT_LT(sceneb::ReadFile(folder.Path() / "huge.bin").size(), 64u);
    // Passes when there is at least one error or one warning; the test leaves open which of them
    // reports the failure.
    EXPECT_FALSE(Reports::Errors().empty() && Reports::Warnings().empty());
}

} // namespace
