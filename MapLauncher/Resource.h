// Resource ids of Veldrin Map Editor: its dialogs, icon and controls.
#pragma once

#define IDD_MAPLAUNCHER_DIALOG 102
#define IDR_MAINFRAME 128
#define IDD_NEW_MAP_NAME 129
#define IDC_MAP_LIST 1000
#define IDC_EDIT_MAP 1001
#define IDC_NEW_MAP 1002
#define IDC_MAP_NAME 1003
