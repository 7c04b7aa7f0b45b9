// CMapLauncherApp: the application object of Veldrin Map Editor. Its
// InitInstance runs the main dialog and returns FALSE, so the program ends
// with the dialog. The one instance is defined in Entry/LauncherMain.cpp.
#pragma once

#include "Platform/MFC/MFC.h"

class CMapLauncherApp : public CWinApp
{
public:
    CMapLauncherApp();

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};
