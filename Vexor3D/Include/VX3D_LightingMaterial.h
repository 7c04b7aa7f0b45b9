// VX3D_LightingMaterial: how the vertex-lighting code colours the vertices of a
// group of faces: the lighting mode (0 flat, 1 diffuse, 2 diffuse and specular), the
// material colours and the specular power. Each vertex-lighting group of a mesh
// refers to one; the engine keeps the built-in "default" in "Global".
#pragma once

#include "Math/Colour.h"
#include "Utilities/BaseTypes.h"
#include "VX3D_DatabaseElement.h"

class VX3D_Database;

enum : int
{
    VX3D_LIGHTING_FLAT = 0,     // no lights: the diffuse colour, clamped
    VX3D_LIGHTING_DIFFUSE = 1,  // ambient + lights' diffuse terms
    VX3D_LIGHTING_SPECULAR = 2, // as 1, plus specular terms
    VX3D_LIGHTING_MODE_COUNT = 3,
};

class VX3D_LightingMaterial : public VX3D_DatabaseElement
{
public:
    // Defaults: ambient black, diffuse white, specular green, power 2, mode 1.
    // Joins the lighting-material list of database, or of "Global" when null.
    VX3D_LightingMaterial(VX3D_Database* database, const char* name);
    // A mode of 3 or more is reported and stored anyway.
    VX3D_LightingMaterial(VX3D_Database* database, const char* name, int mode, const VX3D_Colour& ambient,
                          const VX3D_Colour& diffuse, const VX3D_Colour& specular, float power,
                          u8 selfIlluminating);
    ~VX3D_LightingMaterial() override;

    VX3D_ElementType GetType() const override { return VX3D_TYPE_LIGHTING_MATERIAL; }

    // True when the first four characters of name are "team", ignoring case.
    static bool IsTeamName(const char* name);

    VX3D_Colour m_ambient;  // added to the engine's ambient light (modes 1, 2)
    VX3D_Colour m_diffuse;  // scales each light's diffuse term; flat colour in mode 0
    VX3D_Colour m_specular; // scales each light's specular term (mode 2)
    float m_specular_power; // k of y / (k - k*y + y)
    int m_mode;             // 0, 1 or 2
    u8 m_self_illuminating; // meshes using it draw the "self_illuminating" pass
    u8 m_team;              // name begins with "team": tinted by the team colour

private:
    void Join(VX3D_Database* database);
};
