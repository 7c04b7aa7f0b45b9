// The whole math library in one include: vectors, planes, rectangles, matrices,
// quaternions, point transforms and scalar helpers.
#pragma once

#include "Math/MathScalar.h"
#include "Math/Math_586.h"
#include "Math/Matrix34.h"
#include "Math/Matrix44.h"
#include "Math/Plane.h"
#include "Math/Quaternion.h"
#include "Math/Rect.h"
#include "Math/Vector.h"
