// CWinApp: the application object. The program defines exactly one, as a
// global; the entry (Platform/MFC/Entry) runs it: InitInstance, then Run
// when InitInstance returned TRUE, else ExitInstance.
#pragma once

#include "Platform/MFC/CWinThread.h"

class CWnd;

class CWinApp : public CWinThread
{
public:
    explicit CWinApp(LPCTSTR appName = nullptr);
    ~CWinApp() override;

    LPCTSTR m_pszAppName = nullptr;
    LPTSTR m_lpCmdLine = nullptr;
    CWnd* m_pMainWnd = nullptr;

    virtual BOOL InitApplication() { return TRUE; }
    virtual BOOL InitInstance() { return TRUE; }
    virtual int Run();
    virtual int ExitInstance() { return 0; }

    HICON LoadIcon(UINT resourceId) const;
    // The 3D look of controls; nothing to do on the stand-in's front ends.
    BOOL Enable3dControls() { return TRUE; }

    // The default help command: there is no help file, so it says so.
    afx_msg void OnHelp();

    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
// The entry's work: runs the application object; the program's exit code.
int AfxWinMain(int argc, char** argv);
