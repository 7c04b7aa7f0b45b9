// CMapLauncherDlg: the main dialog of Veldrin Map Editor (resource 102).
//
// Lists the maps in "zmx\*.zmx" and starts the game "Tavrin2.exe" with
// "/edit" and the chosen map's file name on a worker thread
// (EditorThreadProc), which posts WM_EDITOR_FINISHED when the game has
// ended. While a game runs the dialog is busy: its buttons are disabled,
// no second game starts and nothing ends the dialog.
#pragma once

#include "Platform/MFC/MFC.h"
#include "Resource.h"

#include <atomic>

// Posted by the worker to the dialog when the game has ended.
#define WM_EDITOR_FINISHED (WM_USER + 100)

class CMapLauncherDlg : public CDialog
{
public:
    explicit CMapLauncherDlg(CWnd* parent = nullptr);
    ~CMapLauncherDlg() override;

    enum
    {
        IDD = IDD_MAPLAUNCHER_DIALOG
    };

    CString m_MapName;           // the file name to start the game with
    std::atomic<BYTE> m_busy{0}; // 1 from the launch until the dialog has heard that the game ended
    CButton m_Exit;
    CButton m_NewMap;
    CButton m_EditMap;
    CListBox m_MapList;
    HICON m_hIcon;

    void RefreshMapList();
    // Starts the game on the map name when it is not blank and no game runs.
    void LaunchEditor();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnEditMap();
    afx_msg void OnNewMap();
    afx_msg void OnClose();
    afx_msg LRESULT OnEditorFinished(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void EnableButtons(BOOL enable);
};

// What the worker needs, copied when the game is launched; the worker deletes it.
struct EditorLaunch
{
    CMapLauncherDlg* dialog;
    CString mapName;
};

// The worker: starts the game on launch->mapName, waits for it and tells the dialog. Returns 0.
UINT EditorThreadProc(LPVOID launch);
