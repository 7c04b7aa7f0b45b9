// VX3D_Light: point, directional and spot lights of the software lighting path.
//
// Lights are scene nodes. Each frame the engine collects the visible ones into
// light records; before a mesh (or debris chunk) is lit the lighting code
// writes the record's colour and the light's frame relative to the object into
// the light, and the light's operations add to the workspace's per-vertex
// diffuse and specular sums. Positions and normals are in the object's space;
// vertex i takes part only when useFlags[i] times the workspace reference
// count of vertex i is nonzero.
#pragma once

#include <cstdint>

#include "Math/Colour.h"
#include "Math/Math3D.h"
#include "VX3D_Node.h"

class VX3D_BinaryFileStream;
class VX3D_Database;
class VX3D_Workspace;

// VX3D_LightType.
enum
{
    VX3D_LIGHT_DIRECTIONAL = 1,
    VX3D_LIGHT_POINT = 2,
    VX3D_LIGHT_SPOT = 3,
};

class VX3D_Light : public VX3D_Node
{
public:
    VX3D_Light(VX3D_Database* database, VX3D_Node* parent, const char* name);
    ~VX3D_Light() override;

    VX3D_ElementType GetType() const override { return VX3D_TYPE_LIGHT; } // every light class
    int Load(VX3D_BinaryFileStream* stream) override;
    void Save(VX3D_BinaryFileStream* stream) override;

    // The seven lighting operations, after the node's twelve.
    virtual bool IsVisible(const Matrix34& lightToWorld) = 0;
    virtual void LightVertices(const Vector3* positions, const Vector3* normals, int count,
                               const uint8_t* useFlags) = 0;
    virtual void LightVerticesSpecular(const Vector3* positions, const Vector3* normals, int count,
                                       const uint8_t* useFlags) = 0;
    virtual void LightVerticesTwoSided(const Vector3* positions, const Vector3* normals, int count,
                                       const uint8_t* useFlags) = 0;
    virtual void LightVerticesTwoSidedSpecular(const Vector3* positions, const Vector3* normals, int count,
                                               const uint8_t* useFlags) = 0;
    virtual bool AffectsPoint(const Vector3& point) = 0;
    // sphere = centre x, y, z then radius.
    virtual bool AffectsSphere(const float sphere[4]) = 0;

    // Debug drawing: range circles at the current world position, then the axes.
    void DrawLightNode();

    int GetKind() const { return m_kind; }
    const VX3D_Colour& GetColour() const { return m_colour; }
    void SetColour(const VX3D_Colour& colour) { m_colour = colour; }
    float GetRange() const { return m_range; }
    float GetFalloff() const { return m_falloff; }
    void SetRange(float range) { m_range = range; }
    void SetFalloff(float falloff) { m_falloff = falloff; }
    const Matrix34& GetFrame() const { return m_frame; }
    // The frame alone is for an object drawn without scale.
    void SetFrame(const Matrix34& frame)
    {
        m_frame = frame;
        m_object_scale = ObjectScale::None;
    }
    // After SetFrame: the lit object's world matrix, so that a scaled object is
    // lit by world distances and world normals (the frame stays in object space).
    void SetObjectToWorld(const Matrix34& toWorld);

    // The workspace the lighting operations add to: the engine's current one
    // unless a caller (a test, a tool) points the lights at another.
    static VX3D_Workspace* GetTargetWorkspace();
    static void SetTargetWorkspace(VX3D_Workspace* workspace) { s_target_workspace = workspace; }

protected:
    Matrix34 m_frame;     // the light in the lit object's space: T position, Z direction
    int m_kind;           // VX3D_LIGHT_*
    VX3D_Colour m_colour; // white after construction
    float m_range;        // distance of full intensity (point light)
    float m_falloff;      // band beyond the range over which a point light fades to 0

    // How the lit object's world matrix scales it: not at all, by one factor,
    // or by axes (then normals go through the inverse-transpose).
    enum class ObjectScale
    {
        None,
        Uniform,
        PerAxis
    };
    ObjectScale m_object_scale = ObjectScale::None;
    Matrix34 m_to_world = IDENTITY_MATRIX;        // the object's world matrix (rows used as its 3x3 part)
    Matrix34 m_from_world = IDENTITY_MATRIX;      // its inverse
    Matrix34 m_normal_to_world = IDENTITY_MATRIX; // rows of the inverse-transpose: normals into the world
    float m_stretch = 1.0f;                       // no object length grows more than this into the world

    static VX3D_Workspace* s_target_workspace;
};

class VX3D_Point_Light : public VX3D_Light
{
public:
    VX3D_Point_Light(VX3D_Database* database, VX3D_Node* parent, const char* name);

    bool IsVisible(const Matrix34& lightToWorld) override;
    void LightVertices(const Vector3* positions, const Vector3* normals, int count,
                       const uint8_t* useFlags) override;
    void LightVerticesSpecular(const Vector3* positions, const Vector3* normals, int count,
                               const uint8_t* useFlags) override;
    void LightVerticesTwoSided(const Vector3* positions, const Vector3* normals, int count,
                               const uint8_t* useFlags) override;
    void LightVerticesTwoSidedSpecular(const Vector3* positions, const Vector3* normals, int count,
                                       const uint8_t* useFlags) override;
    bool AffectsPoint(const Vector3& point) override;
    bool AffectsSphere(const float sphere[4]) override;

private:
    enum class Form
    {
        Attenuated,
        Plain,
        TwoSided
    };
    void LightPoint(const Vector3* positions, const Vector3* normals, int count, const uint8_t* useFlags,
                    Form form);
    void AddPointTerm(VX3D_Colour* acc, float x, float dist, Form form, const VX3D_Colour& material) const;
};

class VX3D_Directional_Light : public VX3D_Light
{
public:
    VX3D_Directional_Light(VX3D_Database* database, VX3D_Node* parent, const char* name);

    bool IsVisible(const Matrix34& lightToWorld) override;
    void LightVertices(const Vector3* positions, const Vector3* normals, int count,
                       const uint8_t* useFlags) override;
    void LightVerticesSpecular(const Vector3* positions, const Vector3* normals, int count,
                               const uint8_t* useFlags) override;
    void LightVerticesTwoSided(const Vector3* positions, const Vector3* normals, int count,
                               const uint8_t* useFlags) override;
    void LightVerticesTwoSidedSpecular(const Vector3* positions, const Vector3* normals, int count,
                                       const uint8_t* useFlags) override;
    bool AffectsPoint(const Vector3& point) override;
    bool AffectsSphere(const float sphere[4]) override;

private:
    void LightSpecular(const Vector3* positions, const Vector3* normals, int count, const uint8_t* useFlags,
                       bool twoSided);
};

// Loads and saves like the others; never visible and lights nothing.
class VX3D_Spot_Light : public VX3D_Light
{
public:
    VX3D_Spot_Light(VX3D_Database* database, VX3D_Node* parent, const char* name);

    bool IsVisible(const Matrix34& lightToWorld) override;
    void LightVertices(const Vector3* positions, const Vector3* normals, int count,
                       const uint8_t* useFlags) override;
    void LightVerticesSpecular(const Vector3* positions, const Vector3* normals, int count,
                               const uint8_t* useFlags) override;
    void LightVerticesTwoSided(const Vector3* positions, const Vector3* normals, int count,
                               const uint8_t* useFlags) override;
    void LightVerticesTwoSidedSpecular(const Vector3* positions, const Vector3* normals, int count,
                                       const uint8_t* useFlags) override;
    bool AffectsPoint(const Vector3& point) override;
    bool AffectsSphere(const float sphere[4]) override;
};
