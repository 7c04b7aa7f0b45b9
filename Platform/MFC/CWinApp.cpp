// CWinApp: see CWinApp.h.
#include "Platform/MFC/CWinApp.h"

#include "Platform/MFC/AfxMessageBox.h"
#include "Platform/MFC/WindowManager.h"

#include <cstdio>
#include <string>

namespace
{
CWinApp* g_app = nullptr;
std::string g_commandLine;
} // namespace

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR appName) : m_pszAppName(appName)
{
    m_bAutoDelete = FALSE;
    // The newest application object is the program's (tests make their own).
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

// A dialog program ends in InitInstance; a program with a main window
// would pump its messages here, and there are none to pump without one.
int CWinApp::Run()
{
    return ExitInstance();
}

HICON CWinApp::LoadIcon(UINT resourceId) const
{
    return afx::WindowManager::Get().LoadIcon(resourceId);
}

void CWinApp::OnHelp()
{
    AfxMessageBox("No help is available.", MB_OK | MB_ICONINFORMATION);
}

CWinApp* AfxGetApp()
{
    return g_app;
}

int AfxWinMain(int argc, char** argv)
{
    CWinApp* app = AfxGetApp();
    if (!app)
    {
        std::fprintf(stderr, "no application object\n");
        return 1;
    }
    for (int i = 1; i < argc; ++i)
    {
        if (i > 1)
            g_commandLine += ' ';
        g_commandLine += argv[i];
    }
    app->m_lpCmdLine = g_commandLine.data();
    int result;
    if (!app->InitApplication() || !app->InitInstance())
        result = app->ExitInstance();
    else
        result = app->Run();
    // Workers only post to windows; let them return before the program's statics go.
    AfxWaitForWorkers(-1);
    return result;
}
