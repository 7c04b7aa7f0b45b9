// Float screen/viewport rectangle: top-left corner and extent, in pixels.
#pragma once

struct VX3D_Rect
{
    float x, y, width, height;

    // Fills an integer rectangle (left, top, right, bottom: a Win32 RECT) with
    // x, y, x + width, y + height; each sum is formed in float and truncated
    // toward zero. Returns out.
    template <class IntRect> IntRect* RectFromFloats(IntRect* out) const
    {
        out->left = static_cast<int>(x);
        out->top = static_cast<int>(y);
        out->right = static_cast<int>(static_cast<float>(x + width));
        out->bottom = static_cast<int>(static_cast<float>(y + height));
        return out;
    }
};

static_assert(sizeof(VX3D_Rect) == 16, "VX3D_Rect is four floats");
