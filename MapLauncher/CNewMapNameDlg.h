// CNewMapNameDlg: "New Map Name" (resource 129), which asks for the name of
// a new map. OK takes the name without its spaces and trailing blanks; an
// empty name, or one that could name another folder or break the game's
// command line, keeps the dialog open.
#pragma once

#include "Platform/MFC/MFC.h"
#include "Resource.h"

class CNewMapNameDlg : public CDialog
{
public:
    explicit CNewMapNameDlg(CWnd* parent = nullptr);

    enum
    {
        IDD = IDD_NEW_MAP_NAME
    };

    CString m_Name;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};

// A new map's name must stay a plain file name in the map folder: no path
// separator, "..", drive colon or quote.
BOOL IsPlainMapName(LPCTSTR name);

// The refusal shown for a name that is not plain.
extern const char* const kMapNameRefusal;
