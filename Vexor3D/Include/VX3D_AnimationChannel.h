// Animation channels: keyed tracks that write a time-dependent value into one field
// of another object (a node's local matrix or scale, a mesh's uv offset, fields of
// sprites). Channels are database elements in list 3 of their database.
//
// One process-wide animation clock drives every channel: the instance being drawn
// sets its base time (SetTime) from the engine's frame time before its database's
// channels are evaluated. Key search reads only the animation time.
//
// AnimationChannel<T> exists for bool, float, Vector2, VX3D_Colour and Matrix34.
#pragma once

#include "Math/Colour.h"
#include "Math/Math3D.h"
#include "Utilities/BaseTypes.h"
#include "VX3D_DatabaseElement.h"

#include <vector>

class VX3D_BinaryFileStream;
class VX3D_Database;

// Value-type codes stored in VXM animation records (4 is not used).
enum VX3D_AnimationValueType : u8
{
    VX3D_ANIM_MATRIX34 = 0,
    VX3D_ANIM_BOOL = 1,
    VX3D_ANIM_COLOUR = 2,
    VX3D_ANIM_VECTOR2 = 3,
    VX3D_ANIM_FLOAT = 5,
};

// Interpolation kinds (sprite tables name them "step", "linear", "tiled_linear").
enum VX3D_AnimationInterpolation : int
{
    VX3D_INTERP_STEP = 1,
    VX3D_INTERP_LINEAR = 2,       // the last segment blends back to key 0
    VX3D_INTERP_TILED_LINEAR = 3, // one extra key ends the last segment
};

class VX3D_AnimationChannel : public VX3D_DatabaseElement
{
public:
    ~VX3D_AnimationChannel() override;

    VX3D_ElementType GetType() const override { return VX3D_TYPE_ANIMATION_CHANNEL; }

    // --- typed operations, in slot order
    virtual void SetInterpolation(int kind) = 0;
    virtual int GetInterpolation() const = 0;
    // Writes the value at the current animation time into the target field (of the
    // bound target, or of object when the channel is unbound).
    virtual void Evaluate(void* object) = 0;
    // Writes key m_current_key unchanged, without key search.
    virtual void ApplyCurrentKey(void* object) = 0;
    // m_num_keys keys, little-endian, no count of their own. False after a short
    // read (the stream reports it); the keys read so far stay.
    virtual bool ReadKeys(VX3D_BinaryFileStream& stream) = 0;
    virtual void WriteKeys(VX3D_BinaryFileStream& stream) = 0;
    // A new unbound channel of the same type, keys, key times, kind and duration,
    // in database (or "Global" when null).
    virtual VX3D_AnimationChannel* Clone(VX3D_Database* database) = 0;
    virtual bool KeysEqual(int i, int j) const = 0;
    // Erases key i; m_num_keys and the key times stay as they are.
    virtual void RemoveKey(int i) = 0;

    // --- the clock
    // Base time := t; animation time := engine frame time - t (reported when
    // negative). Returns the previous base time so a caller can put the clock back.
    static float SetTime(float t);
    // Animation time := 0; the base time stays.
    static void ResetDelta();
    static float GetBaseTime();
    static float GetAnimationTime();
    // Sets the animation time directly (tools and tests that run without frames).
    static void SetAnimationTime(float t);

    // --- key search and key-list upkeep
    // Sets m_current_key and returns the fraction into its segment, or -1 when a
    // play that does not loop has ended (the key is then written unchanged).
    float FindKeyAndFraction();
    // Drops the key times when they are evenly spaced over the duration.
    void MakeUniformIfEven();
    // Removes each key equal to its successor, with its time.
    void RemoveRedundantKeys();
    // The channel's VXM animation record: name, u16 key count, f32 duration, u8
    // value type, one zero byte, then the keys.
    void WriteHeader(VX3D_BinaryFileStream& stream);

    // Points the channel at a field: the value lands at target + field bytes.
    void Bind(void* target, int field = 0)
    {
        m_target = target;
        m_target_field = field;
    }

    int GetKeyCount() const { return m_num_keys; }
    VX3D_AnimationValueType GetValueType() const
    {
        return static_cast<VX3D_AnimationValueType>(m_value_type);
    }

    u8 m_value_type = 0;            // VX3D_AnimationValueType of the instance
    std::vector<float> m_key_times; // empty: keys evenly spaced; else m_num_keys ascending times
    float m_duration = 4.0f;        // seconds per cycle
    int m_current_key = 0;          // key in force (key search, or sprites directly)
    int m_num_keys = 0;
    float m_time_offset = 0.0f; // seconds added to the animation time
    void* m_target = nullptr;   // bound object, or null: the Evaluate argument
    int m_target_field = 0;     // byte offset of the field within the target

protected:
    // Joins list 3 of database, or of "Global" when database is null.
    VX3D_AnimationChannel(VX3D_Database* database, const char* name, int keyCount);

    // Where Evaluate writes: the field of the bound target or of object; null when
    // both are missing.
    void* Destination(void* object) const
    {
        void* base = m_target ? m_target : object;
        return base ? static_cast<char*>(base) + m_target_field : nullptr;
    }
};

// Blends used between keys (Vector3 has one too, which no channel uses).
bool Interpolate(bool a, bool b, float f);
float Interpolate(float a, float b, float f);
Vector2 Interpolate(const Vector2& a, const Vector2& b, float f);
Vector3 Interpolate(const Vector3& a, const Vector3& b, float f);
VX3D_Colour Interpolate(const VX3D_Colour& a, const VX3D_Colour& b, float f); // clamped to 0..1
Matrix34 Interpolate(const Matrix34& a, const Matrix34& b, float f);          // always a

// Reports red and green components outside 0..1 (blue is not tested).
void AssertColourInRange(const VX3D_Colour& colour);

template <class T> class AnimationChannel : public VX3D_AnimationChannel
{
public:
    AnimationChannel(VX3D_Database* database, const char* name, int keyCount);
    ~AnimationChannel() override;

    void SetInterpolation(int kind) override;
    int GetInterpolation() const override { return m_interpolation; }
    void Evaluate(void* object) override;
    void ApplyCurrentKey(void* object) override;
    bool ReadKeys(VX3D_BinaryFileStream& stream) override;
    void WriteKeys(VX3D_BinaryFileStream& stream) override;
    VX3D_AnimationChannel* Clone(VX3D_Database* database) override;
    bool KeysEqual(int i, int j) const override;
    void RemoveKey(int i) override;

    // Key i := value. i must lie inside the key array (GetKeyArraySize()).
    void SetKey(int i, const T& value);
    // The same, with the key's time; the first timed key sizes the time array.
    void SetKey(int i, float time, const T& value);
    T GetKey(int i) const { return m_keys[i]; }
    int GetKeyArraySize() const { return static_cast<int>(m_keys.size()); }

    int m_interpolation = VX3D_INTERP_STEP;
    std::vector<T> m_keys; // m_num_keys keys, or m_num_keys + 1 for tiled_linear

private:
    void SetValueType();
    void Write(void* destination, const T& value) const;
};

extern template class AnimationChannel<bool>;
extern template class AnimationChannel<float>;
extern template class AnimationChannel<Vector2>;
extern template class AnimationChannel<VX3D_Colour>;
extern template class AnimationChannel<Matrix34>;
