// Two-, three- and four-component float vectors and their free operations.
// Plain records: copied by value, laid out exactly as their fields (files store
// a Vector3 as three little-endian floats x, y, z). No operation checks for a
// zero divisor: zero lengths give infinities or non-numbers, never a report.
#pragma once

struct Vector2
{
    float x, y;

    Vector2() = default; // components left unset
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
};

struct Vector3
{
    float x, y, z;

    Vector3() = default; // components left unset: arrays are made without initialising
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    Vector3& operator+=(const Vector3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }

    // Component 0, 1 or 2 (x, y, z); any other index reads z.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    static float LengthSquared(const Vector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
};

struct Vector4
{
    float x, y, z, w;

    Vector4() = default; // components left unset
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};

static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16,
              "vectors are packed floats");

// The origin; a constant so that no static-initialisation order can see it unset.
inline constexpr Vector3 ZERO_VECTOR{0.0f, 0.0f, 0.0f};

inline Vector3 MakeVector3(float x, float y, float z)
{
    return Vector3(x, y, z);
}

// x, y, z copied, w = 1.
inline void MakeVector4(Vector4* out, const Vector3& v)
{
    out->x = v.x;
    out->y = v.y;
    out->z = v.z;
    out->w = 1.0f;
}

inline Vector3 operator+(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

inline Vector3 operator-(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

inline Vector3 operator-(const Vector3& v)
{
    return Vector3(-v.x, -v.y, -v.z);
}

inline Vector3 operator*(const Vector3& v, float s)
{
    return Vector3(v.x * s, v.y * s, v.z * s);
}

inline Vector3 operator*(float s, const Vector3& v)
{
    return Vector3(v.x * s, v.y * s, v.z * s);
}

// Three divisions, not a multiplication by 1/s: the results differ in the last bit.
inline Vector3 operator/(const Vector3& v, float s)
{
    return Vector3(v.x / s, v.y / s, v.z / s);
}

inline bool operator==(const Vector3& a, const Vector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

inline Vector2 operator+(const Vector2& a, const Vector2& b)
{
    return Vector2(a.x + b.x, a.y + b.y);
}

inline Vector2 operator-(const Vector2& a, const Vector2& b)
{
    return Vector2(a.x - b.x, a.y - b.y);
}

inline Vector2 operator*(const Vector2& v, float s)
{
    return Vector2(v.x * s, v.y * s);
}

inline float Dot(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// a x b = (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x); for a
// clockwise triangle in the left-handed frame (p1-p0) x (p2-p0) faces the viewer.
inline Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// 2D cross product (the z of the 3D one).
inline float Cross(const Vector2& a, const Vector2& b)
{
    return a.x * b.y - a.y * b.x;
}

float Length(const Vector3& v);

// v divided component by component by its length; a zero vector gives non-numbers.
Vector3 Normalise(const Vector3& v);
