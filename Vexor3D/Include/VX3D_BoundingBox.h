// VX3D_BoundingBox: an axis-aligned box, as the bounds computation of a node
// tree fills it (minimum and maximum corner).
#pragma once

#include "Math/Math3D.h"

struct VX3D_BoundingBox
{
    Vector3 m_min;
    Vector3 m_max;
};
