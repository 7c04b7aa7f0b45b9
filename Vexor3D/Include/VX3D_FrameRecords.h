// Records of the per-frame state the engine keeps: the lights that light the
// current frame and the queued debug lines.
#pragma once

#include "Math/Colour.h"
#include "Math/Math3D.h"
#include "Utilities/BaseTypes.h"
#include "VX3D_List.h"

class VX3D_Light;

// One light as it lights the current frame.
struct LightRecord
{
    VX3D_Light* light;   // the light node
    VX3D_Colour colour;  // the colour to light with
    Matrix34 frame;      // the light's world frame for this frame
    u32 owned;           // nonzero: the engine made it and deletes it in ClearLights
};

// A 3D line drawn once with the engine's camera by DrawDebugLines.
struct VX3D_DebugLine
{
    Vector3 start;
    Vector3 end;
    VX3D_Colour colour;
};

// A list that owns its items: whatever is still listed when it goes is deleted.
template <class T>
class VX3D_OwningList : public VX3D_List<T>
{
public:
    VX3D_OwningList() = default;
    ~VX3D_OwningList()
    {
        while (!this->IsEmpty())
        {
            VX3D_ListEntry* entry = this->GetHeadEntry();
            T* item = VX3D_List<T>::GetItem(entry);
            this->Remove(entry);
            delete item;
        }
    }
};
