// Lighting materials: construction, the team-name rule and list membership.
#include "VX3D_LightingMaterial.h"

#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Util.h"

#include "Math/Vector.h"

#include <strings.h>

// Builds lighting materials and puts them on a database's lighting material list. Both
// constructors fill in their own values, take the team flag from the name, and then go through the
// same join step; destruction takes the object off the list again.
static const char* const kLightingMaterialFile = "VX3D_LightingMaterial.cpp";

bool VX3D_LightingMaterial::IsTeamName(const char* name)
{
    // Only the first four letters count, in either case, so "TeamRed" and "teamwork" both match;
    // null does not.
    return name != nullptr && strncasecmp(name, "team", 4) == 0;
}

VX3D_LightingMaterial::VX3D_LightingMaterial(VX3D_Database* database, const char* name)
    : VX3D_DatabaseElement(database, name), m_ambient(ZERO_VECTOR.x, ZERO_VECTOR.y, ZERO_VECTOR.z),
      m_diffuse(1.0f, 1.0f, 1.0f), m_specular(0.0f, 1.0f, 0.0f), m_specular_power(2.0f),
      m_mode(VX3D_LIGHTING_DIFFUSE), m_self_illuminating(0), m_team(IsTeamName(name) ? 1 : 0)
{
    Join(database);
}

VX3D_LightingMaterial::VX3D_LightingMaterial(VX3D_Database* database, const char* name, int mode,
                                             const VX3D_Colour& ambient, const VX3D_Colour& diffuse,
                                             const VX3D_Colour& specular, float power, u8 selfIlluminating)
    : VX3D_DatabaseElement(database, name), m_ambient(ambient), m_diffuse(diffuse), m_specular(specular),
      m_specular_power(power), m_mode(mode), m_self_illuminating(selfIlluminating),
      m_team(IsTeamName(name) ? 1 : 0)
{
    VX3D_ASSERT_AT(mode < VX3D_LIGHTING_MODE_COUNT, kLightingMaterialFile, 38);
    Join(database);
}

void VX3D_LightingMaterial::Join(VX3D_Database* database)
{
    // Without a database the engine's global one is used; with no engine either, the material goes
    // on no list.
    if (database == nullptr)
    {
        VX3D_GraphicsEngine* engine = GetGraphicsEngine();
        database = engine ? engine->GetGlobalDatabase() : nullptr;
    }
    if (database != nullptr)
        database->AddLightingMaterial(this);
}

VX3D_LightingMaterial::~VX3D_LightingMaterial()
{
    // The report does not end the destructor, so the test is repeated before the list is touched.
    VX3D_ASSERT_AT(GetDatabase() != nullptr, kLightingMaterialFile, 60);
    if (GetDatabase() != nullptr)
        LeaveList(VX3D_LIST_LIGHTING_MATERIALS);
}
