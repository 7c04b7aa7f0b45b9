// Names that come from files and become paths (included text files, texture
// names) must stay inside the folder they are looked up in.
#pragma once

// True for a non-empty relative name: no drive ("X:"), no leading '\' or '/',
// and no ".." component.
bool VX3D_IsSafeRelativePath(const char* name);
