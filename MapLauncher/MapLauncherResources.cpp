// The launcher's resources: the main dialog (102), the new-map-name dialog
// (129) and the program icon (128), registered with the class library when
// the program starts.
#include "Resource.h"

#include "Platform/MFC/DialogTemplate.h"

#include <cstdint>

namespace
{
// Describes both dialogs and the icon as constant tables and hands them to the class library
// through one registrar object. Each dialog points at its item array, and the item counts come
// from sizeof, so a new row needs no other change. The icon has no stored picture: PaintIcon
// computes its pixels.
constexpr DWORD kVisible = WS_VISIBLE;

// LBS_NOTIFY lets the list report the double-clicks that open a map, and LBS_SORT orders names
// whatever order the file search gives. Exit carries IDOK and so ends in OnOK. Cancel lacks
// kVisible and is disabled.
const AfxDialogItemTemplate kMainDialogItems[] = {
    {IDC_MAP_LIST, AfxControlClass::ListBox, "", 7, 7, 161, 164,
     LBS_SORT | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP | kVisible, 0},
    {IDC_EDIT_MAP, AfxControlClass::Button, "Edit Map", 7, 178, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | kVisible,
     0},
    {IDC_NEW_MAP, AfxControlClass::Button, "New Map", 63, 178, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | kVisible,
     0},
    {IDOK, AfxControlClass::Button, "Exit", 118, 178, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | kVisible, 0},
    {IDCANCEL, AfxControlClass::Button, "Cancel", 161, 185, 7, 7, BS_PUSHBUTTON | WS_DISABLED, 0},
};

const AfxDialogItemTemplate kNewMapNameItems[] = {
    {IDC_MAP_NAME, AfxControlClass::Edit, "", 7, 7, 143, 14,
     ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | kVisible, 0},
    {IDOK, AfxControlClass::Button, "OK", 100, 29, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | kVisible, 0},
    {IDCANCEL, AfxControlClass::Button, "Cancel", 7, 29, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | kVisible, 0},
};

const AfxDialogTemplate kDialogs[] = {
    {IDD_MAPLAUNCHER_DIALOG, true,
     DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
     WS_EX_APPWINDOW, 0, 0, 175, 206, "Veldrin Map Editor", "MS Sans Serif", 8, kMainDialogItems,
     sizeof(kMainDialogItems) / sizeof(kMainDialogItems[0])},
    {IDD_NEW_MAP_NAME, false, DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION, 0, 0, 0, 157, 50,
     "New Map Name", "MS Sans Serif", 8, kNewMapNameItems,
     sizeof(kNewMapNameItems) / sizeof(kNewMapNameItems[0])},
};

// The program icon: a folded map, green land on blue sea, with a red route.
void PaintIcon(uint32_t* pixels, int width, int height)
{
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            int dx = x - width / 2;
            int dy = y - height / 2;
            uint32_t colour = 0xFF2050A0u; // sea
            // At width 120 the limit is 1800, so the land reaches 42 pixels sideways but only 29
            // up or down. Later tests paint over earlier ones.
            if (dx * dx + 2 * dy * dy < width * width / 8)
                colour = 0xFF40A040u; // land
            if (x == y || x + 1 == y)
                colour = 0xFFD02020u; // route
            // Width 120 puts folds at x = 0, 40 and 80. A width below 3 would divide by zero.
            if (x % (width / 3) == 0)
                colour = 0xFF303030u; // folds
            pixels[y * width + x] = colour;
        }
    }
}

const AfxIconResource kIcons[] = {
    {IDR_MAINFRAME, 120, 120, 32, PaintIcon},
};

const AfxResourceTable kResources = {kDialogs, sizeof(kDialogs) / sizeof(kDialogs[0]), kIcons,
                                     sizeof(kIcons) / sizeof(kIcons[0])};

// Defined last because objects in one source file are initialised in order, so the tables come
// first.
const AfxResourceRegistrar kRegistrar(&kResources);
} // namespace
