// Veldrin Map Editor's one application object; the class library's entry
// (Platform/MFC/Entry) runs it. Kept in the program itself, since a global
// in a static library would not be linked.
#include "CMapLauncherApp.h"

CMapLauncherApp theApp;
