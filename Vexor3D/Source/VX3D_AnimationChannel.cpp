// Animation channels: the process-wide clock, key search, key upkeep and the five
// typed channels.
#include "VX3D_AnimationChannel.h"

#include "VX3D_BinaryFileStream.h"
#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Instance.h"
#include "VX3D_Util.h"

#include <cmath>
#include <cstring>

// Assertion texts name the unit the checks belong to.
static const char* const kAnimationFile = "VX3D_Animation.cpp";

// The clock: both times start at -1 until the first instance draws.
static float s_base_time = -1.0f;
// One clock serves every channel: SetTime, ResetDelta and SetAnimationTime write it, and
// FindKeyAndFraction adds the channel's own m_time_offset to it.
static float s_animation_time = -1.0f;

// An explicit database wins, otherwise the engine's global one is used. The result is null when
// there is no engine, so callers must test it.
static VX3D_Database* TargetDatabase(VX3D_Database* database)
{
    if (database != nullptr)
        return database;
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    return engine ? engine->GetGlobalDatabase() : nullptr;
}

// Loop and reverse come from the instance being drawn; loop alone without one.
static int CurrentPlayFlags()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Instance* instance = engine ? engine->GetCurrentInstance() : nullptr;
    return instance ? instance->GetPlayMode() : 3;
}

// Makes t the zero point of the animation and returns the old base, so a caller can put it back
// later. With the engine at 12.5, SetTime(10) leaves an animation time of 2.5. A base later than
// the engine's time is reported, but the negative time is still stored.
float VX3D_AnimationChannel::SetTime(float t)
{
    const float previous = s_base_time;
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    const float now = engine ? engine->GetTime() : 0.0f;
    s_base_time = t;
    s_animation_time = now - t;
    VX3D_ASSERT_AT(s_animation_time >= 0.0f, kAnimationFile, 129);
    return previous;
}

// Rewinds the animation time only; GetBaseTime still returns the base of the last SetTime.
void VX3D_AnimationChannel::ResetDelta()
{
    s_animation_time = 0.0f;
}

float VX3D_AnimationChannel::GetBaseTime()
{
    return s_base_time;
}

float VX3D_AnimationChannel::GetAnimationTime()
{
    return s_animation_time;
}

// Overrides the time directly and leaves the base alone; the next SetTime replaces the value.
void VX3D_AnimationChannel::SetAnimationTime(float t)
{
    s_animation_time = t;
}

// A negative count becomes 0 here because AnimationChannel<T> casts m_num_keys to size_t to size
// its key array, where a negative number would turn into a huge one.
VX3D_AnimationChannel::VX3D_AnimationChannel(VX3D_Database* database, const char* name, int keyCount)
    : VX3D_DatabaseElement(database, name), m_num_keys(keyCount < 0 ? 0 : keyCount)
{
    VX3D_Database* target = TargetDatabase(database);
    if (target != nullptr)
        target->AddAnimationChannel(this);
}

VX3D_AnimationChannel::~VX3D_AnimationChannel()
{
    VX3D_ASSERT_AT(GetDatabase() != nullptr, kAnimationFile, 192);
    if (GetDatabase() != nullptr)
        LeaveList(VX3D_LIST_ANIMATION_CHANNELS);
}

// Finds the key in force at the current time, stores it in m_current_key and returns how far the
// time has moved towards the next key. A return of -1 means "hold this key unblended", which
// Evaluate tests for. The time is wrapped into one cycle first, then the key is found by binary
// search when key times exist, or by even division of the duration when they do not.
float VX3D_AnimationChannel::FindKeyAndFraction()
{
    float t = s_animation_time + m_time_offset;
    const int flags = CurrentPlayFlags();
    const bool loop = (flags & VX3D_PLAY_LOOP) != 0;
    const bool reverse = (flags & VX3D_PLAY_REVERSE) != 0;

    // A channel without keys or without a usable cycle has nothing to search; the
    // readers never make one, so hold the first key rather than divide by zero.
    if (m_num_keys <= 0 || !(m_duration > 0.0f) || !std::isfinite(m_duration) || !std::isfinite(t))
    {
        m_current_key = 0;
        return -1.0f;
    }

    // A play that does not loop ends here and holds its final key, which is key 0 when running in
    // reverse.
    if (!loop && t >= m_duration)
    {
        m_current_key = reverse ? 0 : m_num_keys - 1;
        return -1.0f;
    }

    // Rounding down also wraps negative times, which a negative offset can cause. With a duration
    // of 3, t = 7.5 becomes 1.5 and t = -1 becomes 2.
    const float cycles = std::floor(t / m_duration);
    t = t - cycles * m_duration;
    if (t < 0.0f || t >= m_duration) // rounding at a cycle boundary
        t = 0.0f;
    // Mirroring turns the range 0 <= t < duration into 0 < t <= duration, so from here on t may
    // equal the duration itself.
    if (reverse)
        t = m_duration - t;

    float start;
    float length;
    if (!m_key_times.empty())
    {
        // The smaller of the two sizes bounds the search, so a time list shorter than the key
        // count is not read past its end.
        const int count = std::min(m_num_keys, static_cast<int>(m_key_times.size()));
        int lo = 0;
        int hi = count;
        // Needs ascending times. Entry hi, if there is one, is later than t, and entry lo is not,
        // unless t lies before the first key, when lo stays 0. With times 0, 1, 2.5 and t = 1.2,
        // lo moves to 1, hi to 2, and key 1 is chosen. Among equal times the last one reached
        // wins.
        while (hi - lo > 1)
        {
            const int mid = lo + (hi - lo) / 2;
            if (m_key_times[mid] <= t)
                lo = mid;
            else
                hi = mid;
        }
        VX3D_ASSERT_AT(lo < m_num_keys, kAnimationFile, 275);
        m_current_key = lo;
        start = m_key_times[lo];
        // The last key has no successor, so its span runs to the end of the cycle.
        length = (lo == count - 1) ? m_duration - start : m_key_times[lo + 1] - start;
    }
    else
    {
        // The 0.05 lets each key take over a little after its even slot begins.
        int key = static_cast<int>(t / (m_duration + 0.05f) * static_cast<float>(m_num_keys));
        VX3D_ASSERT_AT(key < m_num_keys, kAnimationFile, 287);
        // The check above only reports, so the index is still clamped. With a very large duration
        // the 0.05 is lost in float rounding, and t equal to the duration then gives key ==
        // m_num_keys.
        if (key >= m_num_keys)
            key = m_num_keys - 1;
        if (key < 0)
            key = 0;
        m_current_key = key;
        // Spans are the true even slots, without the 0.05, so the fraction can pass 1 slightly.
        // With 4 keys over a duration of 1, t = 0.26 still gives key 0 and a fraction of 1.04.
        length = m_duration / static_cast<float>(m_num_keys);
        start = static_cast<float>(key) * length;
    }
    // A last key placed exactly at the duration also has no length; reverse play can land on it,
    // and the division would be 0 / 0.
    if (length == 0.0f) // two keys at one time
        return 0.0f;
    return (t - start) / length;
}

// Drops the key times when the even division in FindKeyAndFraction describes the same spacing. The
// step is the duration divided by the key count, not by the count less one, because the last key
// also holds a slot: 4 keys at 0, 1, 2, 3 over a duration of 4 are even.
void VX3D_AnimationChannel::MakeUniformIfEven()
{
    if (m_key_times.empty() || m_num_keys <= 0)
        return;
    const float step = m_duration / static_cast<float>(m_num_keys);
    const int count = std::min(m_num_keys, static_cast<int>(m_key_times.size()));
    for (int i = 0; i + 1 < count; ++i)
    {
        if (std::fabs((m_key_times[i + 1] - m_key_times[i]) - step) >= 0.00001f)
            return;
    }
    m_key_times.clear();
}

// Collapses runs of equal neighbouring keys, so A A A B ends as A B. Each removal shifts the later
// indices, so the scan starts again from the front until a whole pass finds nothing.
void VX3D_AnimationChannel::RemoveRedundantKeys()
{
    bool removed = true;
    while (removed && m_num_keys >= 2)
    {
        removed = false;
        for (int i = 0; i < m_num_keys - 1; ++i)
        {
            if (!KeysEqual(i, i + 1))
                continue;
            if (!m_key_times.empty() && i < static_cast<int>(m_key_times.size()))
                m_key_times.erase(m_key_times.begin() + i);
            RemoveKey(i + 1);
            --m_num_keys;
            removed = true;
            break;
        }
    }
}

// Writes name, key count, duration, value type, a zero byte and then the keys, in that order.
// Neither key times nor the interpolation kind are written here.
void VX3D_AnimationChannel::WriteHeader(VX3D_BinaryFileStream& stream)
{
    stream.WriteString(GetName());
    // A count the record cannot hold fails the stream rather than writing a file
    // whose keys no longer match their count.
    if (!stream.WriteCount(m_num_keys < 0 ? 0u : static_cast<unsigned>(m_num_keys), "animation keys"))
        return;
    stream.WriteFloat(m_duration);
    stream.WriteU8(m_value_type);
    stream.WriteU8(0);
    WriteKeys(stream);
}

// --- Blends

bool Interpolate(bool a, bool, float)
{
    // Booleans cannot be blended, so the earlier key holds until the next one takes over.
    return a;
}

float Interpolate(float a, float b, float f)
{
    // Not clamped: a fraction slightly above 1 carries the value a little past b.
    return a + (b - a) * f;
}

Vector2 Interpolate(const Vector2& a, const Vector2& b, float f)
{
    Vector2 r;
    r.x = a.x + (b.x - a.x) * f;
    r.y = a.y + (b.y - a.y) * f;
    return r;
}

Vector3 Interpolate(const Vector3& a, const Vector3& b, float f)
{
    Vector3 r;
    r.x = a.x + (b.x - a.x) * f;
    r.y = a.y + (b.y - a.y) * f;
    r.z = a.z + (b.z - a.z) * f;
    return r;
}

// NaN fails both comparisons and is returned unchanged.
static float Clamp01(float v)
{
    if (v < 0.0f)
        return 0.0f;
    if (v > 1.0f)
        return 1.0f;
    return v;
}

// Clamping keeps channels within 0..1 even when the fraction passes 1 at an even slot's end.
VX3D_Colour Interpolate(const VX3D_Colour& a, const VX3D_Colour& b, float f)
{
    return VX3D_Colour(Clamp01(a.r + (b.r - a.r) * f), Clamp01(a.g + (b.g - a.g) * f),
                       Clamp01(a.b + (b.b - a.b) * f));
}

// Matrices are not blended either; a matrix channel steps from key to key even with a linear kind.
Matrix34 Interpolate(const Matrix34& a, const Matrix34&, float)
{
    return a;
}

void AssertColourInRange(const VX3D_Colour& colour)
{
    VX3D_ASSERT_AT(colour.r >= 0.0f && colour.r <= 1.0f, kAnimationFile, 94);
    VX3D_ASSERT_AT(colour.g >= 0.0f && colour.g <= 1.0f, kAnimationFile, 99);
}

// --- Per-type pieces

static bool KeyEquals(bool a, bool b)
{
    return a == b;
}
static bool KeyEquals(float a, float b)
{
    return a == b;
}
static bool KeyEquals(const Vector2& a, const Vector2& b)
{
    return a.x == b.x && a.y == b.y;
}
static bool KeyEquals(const VX3D_Colour& a, const VX3D_Colour& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}
// Unlike the exact comparisons above, matrices match when each of the 12 floats is within 0.001.
static bool KeyEquals(const Matrix34& a, const Matrix34& b)
{
    static_assert(sizeof(Matrix34) == 12 * sizeof(float), "a matrix key is 12 floats");
    float fa[12];
    float fb[12];
    memcpy(fa, &a, sizeof(fa));
    memcpy(fb, &b, sizeof(fb));
    for (int i = 0; i < 12; ++i)
    {
        // Written as a negated <= so that a NaN element makes the keys differ.
        if (!(std::fabs(fa[i] - fb[i]) <= 0.001f))
            return false;
    }
    return true;
}

static bool ReadKey(VX3D_BinaryFileStream& stream, bool* key)
{
    // Success is taken from the stream's failure state, which also means that a stream that had
    // already failed yields false.
    stream.ReadBool(key);
    return !stream.HasFailed();
}
static bool ReadKey(VX3D_BinaryFileStream& stream, float* key)
{
    return stream.Read(key, sizeof(float));
}
static bool ReadKey(VX3D_BinaryFileStream& stream, Vector2* key)
{
    return stream.Read(&key->x, sizeof(float)) && stream.Read(&key->y, sizeof(float));
}
static bool ReadKey(VX3D_BinaryFileStream& stream, VX3D_Colour* key)
{
    return stream.Read(&key->r, sizeof(float)) && stream.Read(&key->g, sizeof(float)) &&
           stream.Read(&key->b, sizeof(float));
}
static bool ReadKey(VX3D_BinaryFileStream& stream, Matrix34* key)
{
    stream.ReadMatrix(key);
    return !stream.HasFailed();
}

static void WriteKey(VX3D_BinaryFileStream& stream, bool key)
{
    // Always one byte in the stream, whatever the size of bool on the platform.
    const u8 byte = key ? 1 : 0;
    stream.Write(&byte, 1);
}
static void WriteKey(VX3D_BinaryFileStream& stream, float key)
{
    stream.Write(&key, sizeof(float));
}
static void WriteKey(VX3D_BinaryFileStream& stream, const Vector2& key)
{
    stream.Write(&key.x, sizeof(float));
    stream.Write(&key.y, sizeof(float));
}
static void WriteKey(VX3D_BinaryFileStream& stream, const VX3D_Colour& key)
{
    stream.Write(&key.r, sizeof(float));
    stream.Write(&key.g, sizeof(float));
    stream.Write(&key.b, sizeof(float));
}
static void WriteKey(VX3D_BinaryFileStream& stream, const Matrix34& key)
{
    stream.WriteMatrix(key);
}

// New keys: false and 0.0 for bool and float; the other types are set by every user
// before evaluation, so they start zeroed rather than unset.
template <class T> static T NewKey()
{
    T value;
    memset(static_cast<void*>(&value), 0, sizeof(value));
    return value;
}

// --- AnimationChannel<T>

static u8 ValueTypeCode(const bool*)
{
    return VX3D_ANIM_BOOL;
}
static u8 ValueTypeCode(const float*)
{
    return VX3D_ANIM_FLOAT;
}
static u8 ValueTypeCode(const Vector2*)
{
    return VX3D_ANIM_VECTOR2;
}
static u8 ValueTypeCode(const VX3D_Colour*)
{
    return VX3D_ANIM_COLOUR;
}
static u8 ValueTypeCode(const Matrix34*)
{
    return VX3D_ANIM_MATRIX34;
}

template <class T> void AnimationChannel<T>::SetValueType()
{
    // The null pointer is never read; its type alone selects the ValueTypeCode overload, so a type
    // without a code fails to compile.
    m_value_type = ValueTypeCode(static_cast<const T*>(nullptr));
}

// A bool field is one byte holding 0 or 1.
static void StoreValue(void* destination, bool value)
{
    *static_cast<u8*>(destination) = value ? 1 : 0;
}
// Copies the raw bytes, so the destination field must have exactly the layout of T. For bool the
// plain overload above is preferred.
template <class T> static void StoreValue(void* destination, const T& value)
{
    memcpy(destination, static_cast<const void*>(&value), sizeof(T));
}

template <class T> void AnimationChannel<T>::Write(void* destination, const T& value) const
{
    if (destination != nullptr)
        StoreValue(destination, value);
}

template <class T>
AnimationChannel<T>::AnimationChannel(VX3D_Database* database, const char* name, int keyCount)
    : VX3D_AnimationChannel(database, name, keyCount)
{
    m_interpolation = VX3D_INTERP_STEP;
    m_keys.assign(static_cast<size_t>(m_num_keys), NewKey<T>());
    SetValueType();
}

template <class T> AnimationChannel<T>::~AnimationChannel()
{
    m_keys.clear();
}

// Tiled linear keeps one key more than m_num_keys, the value the last key blends towards: 8 keys
// take 9 entries. Changing to another kind drops that entry. Call this before setting the extra
// key, since SetKey rejects an index beyond the array.
template <class T> void AnimationChannel<T>::SetInterpolation(int kind)
{
    m_interpolation = kind;
    const size_t size = static_cast<size_t>(m_num_keys) + (kind == VX3D_INTERP_TILED_LINEAR ? 1 : 0);
    m_keys.resize(size, NewKey<T>());
}

// Searches the clock's key and writes the held or blended value into the object's field. It also
// updates m_current_key, which ApplyCurrentKey reuses.
template <class T> void AnimationChannel<T>::Evaluate(void* object)
{
    void* destination = Destination(object);
    const float f = FindKeyAndFraction();
    const int i = m_current_key;
    int j = i + 1;
    const int size = static_cast<int>(m_keys.size());
    if (i < 0 || i >= size)
        return; // no keys to write

    // The hold signal overrides the channel's kind, so a finished play shows its final key exactly
    // and does not blend back towards the first.
    const int kind = (f == -1.0f) ? VX3D_INTERP_STEP : m_interpolation;
    switch (kind)
    {
    case VX3D_INTERP_STEP:
        Write(destination, m_keys[i]);
        return;
    case VX3D_INTERP_LINEAR:
    case VX3D_INTERP_TILED_LINEAR:
        // With 4 keys and i = 3, plain linear wraps j from 4 to 0, while tiled linear reads the
        // extra key at index 4.
        if (kind == VX3D_INTERP_LINEAR && j == m_num_keys)
            j = 0;
        VX3D_ASSERT_AT(j < size, kAnimationFile, 380);
        // The check only reports and execution goes on, so a missing blend partner falls back to
        // the current key.
        if (j >= size)
        {
            Write(destination, m_keys[i]);
            return;
        }
        Write(destination, Interpolate(m_keys[i], m_keys[j], f));
        return;
    default:
        VX3D_ASSERT_AT(false, kAnimationFile, 385);
        return;
    }
}

// Writes the key chosen by the last search, without searching again or blending.
template <class T> void AnimationChannel<T>::ApplyCurrentKey(void* object)
{
    if (m_current_key < 0 || m_current_key >= static_cast<int>(m_keys.size()))
        return;
    Write(Destination(object), m_keys[m_current_key]);
}

// Reads m_num_keys keys, not the extra one of tiled linear. Returns false when the stream fails or
// the array is shorter than the count; keys read before a failure stay in place.
template <class T> bool AnimationChannel<T>::ReadKeys(VX3D_BinaryFileStream& stream)
{
    const int count = std::min(m_num_keys, static_cast<int>(m_keys.size()));
    for (int i = 0; i < count; ++i)
    {
        // Reading into a local means a key cut short by the end of the stream never reaches the
        // array.
        T key = NewKey<T>();
        if (!ReadKey(stream, &key))
            return false;
        m_keys[i] = key;
    }
    return count == m_num_keys;
}

template <class T> void AnimationChannel<T>::WriteKeys(VX3D_BinaryFileStream& stream)
{
    const int count = std::min(m_num_keys, static_cast<int>(m_keys.size()));
    for (int i = 0; i < count; ++i)
        WriteKey(stream, static_cast<T>(m_keys[i]));
}

// The constructor registers the copy with the given database, or with the engine's global one when
// it is null.
template <class T> VX3D_AnimationChannel* AnimationChannel<T>::Clone(VX3D_Database* database)
{
    AnimationChannel<T>* clone = new AnimationChannel<T>(database, GetName(), m_num_keys);
    // Must come before the keys are copied: it makes room for the extra key of tiled linear, which
    // the size limit below would otherwise leave out.
    clone->SetInterpolation(m_interpolation);
    clone->m_duration = m_duration;
    const size_t count = std::min(clone->m_keys.size(), m_keys.size());
    for (size_t i = 0; i < count; ++i)
        clone->m_keys[i] = m_keys[i];
    if (!m_key_times.empty())
    {
        clone->m_key_times.assign(static_cast<size_t>(m_num_keys), 0.0f);
        const size_t times = std::min(clone->m_key_times.size(), m_key_times.size());
        for (size_t i = 0; i < times; ++i)
            clone->m_key_times[i] = m_key_times[i];
    }
    return clone;
}

template <class T> bool AnimationChannel<T>::KeysEqual(int i, int j) const
{
    const int size = static_cast<int>(m_keys.size());
    if (i < 0 || j < 0 || i >= size || j >= size)
        return false;
    // The casts hand KeyEquals plain T values, so the overload for T is the one chosen.
    return KeyEquals(static_cast<T>(m_keys[i]), static_cast<T>(m_keys[j]));
}

template <class T> void AnimationChannel<T>::RemoveKey(int i)
{
    if (i < 0 || i >= static_cast<int>(m_keys.size()))
        return;
    m_keys.erase(m_keys.begin() + i);
}

// The limit is the array size rather than m_num_keys, so the extra key of tiled linear can be set
// too. An index outside it is reported and ignored.
template <class T> void AnimationChannel<T>::SetKey(int i, const T& value)
{
    if (i < 0 || i >= static_cast<int>(m_keys.size()))
    {
        VX3D_Error("Animation key %d outside channel '%s' (%d keys)", i, GetName() ? GetName() : "",
                   static_cast<int>(m_keys.size()));
        return;
    }
    m_keys[i] = value;
}

// The first timed key switches the channel from even spacing to explicit times, all 0 at first.
// Every key therefore needs its time set before evaluation, or the times are not in the ascending
// order the search relies on. The extra key of tiled linear gets a value but no time.
template <class T> void AnimationChannel<T>::SetKey(int i, float time, const T& value)
{
    if (m_key_times.empty())
        m_key_times.assign(static_cast<size_t>(m_num_keys), 0.0f);
    SetKey(i, value);
    if (i >= 0 && i < static_cast<int>(m_key_times.size()))
        m_key_times[i] = time;
}

// The template members are defined in this source file, so other units can link only against the
// types instantiated here. A further type also needs its own Interpolate, KeyEquals, ReadKey,
// WriteKey and ValueTypeCode overloads.
template class AnimationChannel<bool>;
template class AnimationChannel<float>;
template class AnimationChannel<Vector2>;
template class AnimationChannel<VX3D_Colour>;
template class AnimationChannel<Matrix34>;
