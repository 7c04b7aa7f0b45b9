// VX3D_IsSafeRelativePath: the check for file names read from content files.
#include "VX3D_PathCheck.h"

bool VX3D_IsSafeRelativePath(const char* name)
{
    if (!name || name[0] == '\0')
        return false;
    if (name[0] == '\\' || name[0] == '/')
        return false;
    for (const char* p = name; *p; ++p) {
        if (*p == ':')
            return false;
    }
    // A ".." component is one bounded by separators or the ends of the name.
    const char* start = name;
    for (const char* p = name;; ++p) {
        if (*p == '\\' || *p == '/' || *p == '\0') {
            if (p - start == 2 && start[0] == '.' && start[1] == '.')
                return false;
            if (*p == '\0')
                break;
            start = p + 1;
        }
    }
    return true;
}
