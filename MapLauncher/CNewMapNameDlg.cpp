// CNewMapNameDlg: see CNewMapNameDlg.h.
#include "CNewMapNameDlg.h"

#include <cstring>

// Strips the typed name and ends the dialog with OK only if IsPlainMapName accepts the result, so
// the caller finds a checked m_Name.
const char* const kMapNameRefusal =
    "A map name cannot hold a path separator (\\ or /), \"..\", a drive colon or quotes.";

BOOL IsPlainMapName(LPCTSTR name)
{
    if (!name)
        return FALSE;
    if (std::strpbrk(name, "\\/:\"'") != nullptr)
        return FALSE;
    return std::strstr(name, "..") == nullptr ? TRUE : FALSE;
}

CNewMapNameDlg::CNewMapNameDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CNewMapNameDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_MAP_NAME, m_Name);
}

void CNewMapNameDlg::OnOK()
{
    UpdateData(TRUE);
    // Inner spaces go too: "Big Map" becomes "BigMap". TrimRight then takes trailing tabs and the
    // like.
    m_Name.Remove(' ');
    m_Name.TrimRight();
    if (m_Name.IsEmpty())
        return;
    if (!IsPlainMapName(m_Name))
    {
        AfxMessageBox(kMapNameRefusal, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Put the cleaned name back, so that the exchange in CDialog::OnOK keeps it.
    UpdateData(FALSE);
    CDialog::OnOK();
}
