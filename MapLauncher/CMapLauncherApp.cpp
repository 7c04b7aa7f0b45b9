// CMapLauncherApp: see CMapLauncherApp.h.
#include "CMapLauncherApp.h"

#include "CMapLauncherDlg.h"

BEGIN_MESSAGE_MAP(CMapLauncherApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CMapLauncherApp::CMapLauncherApp() : CWinApp("Veldrin Map Editor") {}

BOOL CMapLauncherApp::InitInstance()
{
    Enable3dControls();

    CMapLauncherDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;

    // The dialog has ended: end the program rather than run a message pump.
    return FALSE;
}
