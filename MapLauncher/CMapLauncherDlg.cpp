// CMapLauncherDlg and its worker: see CMapLauncherDlg.h.
#include "CMapLauncherDlg.h"

#include "CNewMapNameDlg.h"

BEGIN_MESSAGE_MAP(CMapLauncherDlg, CDialog)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_EDIT_MAP, OnEditMap)
ON_BN_CLICKED(IDC_NEW_MAP, OnNewMap)
ON_WM_CLOSE()
ON_LBN_DBLCLK(IDC_MAP_LIST, OnEditMap)
ON_MESSAGE(WM_EDITOR_FINISHED, OnEditorFinished)
END_MESSAGE_MAP()

CMapLauncherDlg::CMapLauncherDlg(CWnd* parent) : CDialog(IDD, parent)
{
    CWinApp* app = AfxGetApp();
    m_hIcon = app ? app->LoadIcon(IDR_MAINFRAME) : nullptr;
}

CMapLauncherDlg::~CMapLauncherDlg() = default;

void CMapLauncherDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDOK, m_Exit);
    DDX_Control(pDX, IDC_NEW_MAP, m_NewMap);
    DDX_Control(pDX, IDC_EDIT_MAP, m_EditMap);
    DDX_Control(pDX, IDC_MAP_LIST, m_MapList);
}

BOOL CMapLauncherDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    RefreshMapList();
    return TRUE;
}

void CMapLauncherDlg::OnPaint()
{
    if (!IsIconic())
    {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    int x = (rect.right - rect.left - cxIcon + 1) / 2;
    int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CMapLauncherDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

void CMapLauncherDlg::RefreshMapList()
{
    m_MapList.ResetContent();
    CFileFind finder;
    BOOL working = finder.FindFile("zmx\\*.zmx");
    while (working)
    {
        working = finder.FindNextFile();
        // A folder that happens to match is not a map.
        if (finder.IsDirectory())
            continue;
        m_MapList.AddString(finder.GetFileName());
    }
}

void CMapLauncherDlg::OnEditMap()
{
    // A double-click while a game runs must not start a second one.
    if (m_busy)
        return;
    int selected = m_MapList.GetCurSel();
    if (selected == LB_ERR)
        return;
    m_MapList.GetText(selected, m_MapName);
    LaunchEditor();
}

void CMapLauncherDlg::OnNewMap()
{
    if (m_busy)
        return;
    CNewMapNameDlg dialog(this);
    if (dialog.DoModal() != IDOK)
        return;
    m_MapName = dialog.m_Name;
    m_MapName.MakeLower();
    if (m_MapName.Right(4) != ".zmx")
        m_MapName += ".zmx";
    LaunchEditor();
}

void CMapLauncherDlg::EnableButtons(BOOL enable)
{
    m_EditMap.EnableWindow(enable);
    m_NewMap.EnableWindow(enable);
    m_Exit.EnableWindow(enable);
}

void CMapLauncherDlg::LaunchEditor()
{
    if (m_busy)
        return;
    m_MapName.TrimRight();
    if (m_MapName.IsEmpty())
        return;
    EnableButtons(FALSE);
    // Busy before the worker exists, so that nothing can slip in between.
    m_busy = 1;
    EditorLaunch* launch = new EditorLaunch{this, m_MapName};
    if (!AfxBeginThread(EditorThreadProc, launch, THREAD_PRIORITY_NORMAL, 0, 0, nullptr))
    {
        delete launch;
        m_busy = 0;
        EnableButtons(TRUE);
        AfxMessageBox("The game could not be started: no worker thread.", MB_OK | MB_ICONERROR);
    }
}

LRESULT CMapLauncherDlg::OnEditorFinished(WPARAM, LPARAM)
{
    // Cleared here rather than on the worker: until this message is handled
    // the worker still refers to the dialog, so the dialog must not end.
    m_busy = 0;
    EnableButtons(TRUE);
    RefreshMapList();
    return 0;
}

void CMapLauncherDlg::OnOK()
{
    if (m_busy)
        return;
    CDialog::OnOK();
}

void CMapLauncherDlg::OnCancel()
{
    if (m_busy)
        return;
    CDialog::OnCancel();
}

void CMapLauncherDlg::OnClose()
{
    if (m_busy)
        return;
    OnOK();
}

UINT EditorThreadProc(LPVOID parameter)
{
    EditorLaunch* launch = static_cast<EditorLaunch*>(parameter);
    if (!launch)
        return 0;
    // No shell and no search path: the map name reaches the game as one argument.
    // The result (exit code, or -1 when it could not start) is not looked at.
    _spawnl(_P_WAIT, "Tavrin2.exe", "Tavrin2.exe", "/edit", static_cast<LPCTSTR>(launch->mapName), nullptr);
    CMapLauncherDlg* dialog = launch->dialog;
    delete launch;
    dialog->PostMessage(WM_EDITOR_FINISHED, 0, 0);
    return 0;
}
