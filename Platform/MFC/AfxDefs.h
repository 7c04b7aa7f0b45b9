// Constants and small types of the class-library stand-in that the Win32
// stand-in does not already declare: control styles, control messages and
// notifications, the worker-thread routine type.
//
// Every value is guarded so that a later Win32 declaration of the same name
// (with the same value) wins without a clash.
#pragma once

#include "Platform/Win32/Win32.h"
#include "Platform/MFC/CString.h"

#define afx_msg

// Window styles the templates use that Win32.h does not name.
#ifndef WS_GROUP
#define WS_GROUP 0x00020000u
#endif

// Dialog template styles.
#ifndef DS_SETFONT
#define DS_SETFONT 0x0040u
#endif
#ifndef DS_MODALFRAME
#define DS_MODALFRAME 0x0080u
#endif
#ifndef DS_CENTER
#define DS_CENTER 0x0800u
#endif

// Button styles and messages.
#ifndef BS_PUSHBUTTON
#define BS_PUSHBUTTON 0x0000u
#endif
#ifndef BS_DEFPUSHBUTTON
#define BS_DEFPUSHBUTTON 0x0001u
#endif
#ifndef BS_TYPEMASK
#define BS_TYPEMASK 0x000Fu
#endif
#ifndef BN_CLICKED
#define BN_CLICKED 0
#endif
#ifndef BM_CLICK
#define BM_CLICK 0x00F5u
#endif

// Edit styles.
#ifndef ES_LEFT
#define ES_LEFT 0x0000u
#endif
#ifndef ES_AUTOHSCROLL
#define ES_AUTOHSCROLL 0x0080u
#endif

// Static styles.
#ifndef SS_LEFT
#define SS_LEFT 0x0000u
#endif

// List box styles, messages, notifications and results.
#ifndef LBS_NOTIFY
#define LBS_NOTIFY 0x0001u
#endif
#ifndef LBS_SORT
#define LBS_SORT 0x0002u
#endif
#ifndef LBS_NOINTEGRALHEIGHT
#define LBS_NOINTEGRALHEIGHT 0x0100u
#endif
#ifndef LB_ADDSTRING
#define LB_ADDSTRING 0x0180u
#endif
#ifndef LB_INSERTSTRING
#define LB_INSERTSTRING 0x0181u
#endif
#ifndef LB_DELETESTRING
#define LB_DELETESTRING 0x0182u
#endif
#ifndef LB_RESETCONTENT
#define LB_RESETCONTENT 0x0184u
#endif
#ifndef LB_SETCURSEL
#define LB_SETCURSEL 0x0186u
#endif
#ifndef LB_GETCURSEL
#define LB_GETCURSEL 0x0188u
#endif
#ifndef LB_GETTEXT
#define LB_GETTEXT 0x0189u
#endif
#ifndef LB_GETTEXTLEN
#define LB_GETTEXTLEN 0x018Au
#endif
#ifndef LB_GETCOUNT
#define LB_GETCOUNT 0x018Bu
#endif
#ifndef LB_GETTOPINDEX
#define LB_GETTOPINDEX 0x018Eu
#endif
#ifndef LB_FINDSTRINGEXACT
#define LB_FINDSTRINGEXACT 0x01A2u
#endif
#ifndef LB_SETTOPINDEX
#define LB_SETTOPINDEX 0x0197u
#endif
#ifndef LB_OKAY
#define LB_OKAY 0
#endif
#ifndef LB_ERR
#define LB_ERR (-1)
#endif
#ifndef LBN_SELCHANGE
#define LBN_SELCHANGE 1
#endif
#ifndef LBN_DBLCLK
#define LBN_DBLCLK 2
#endif

#ifndef WM_GETTEXTLENGTH
#define WM_GETTEXTLENGTH 0x000Eu
#endif
#ifndef DM_GETDEFID
#define DM_GETDEFID (WM_USER + 0)
#endif
#ifndef DC_HASDEFID
#define DC_HASDEFID 0x534B
#endif

// The help command that the application's command map routes.
#ifndef ID_HELP
#define ID_HELP 0xE146u
#endif

// The routine a worker thread runs (AfxBeginThread).
typedef UINT (*AFX_THREADPROC)(LPVOID parameter);
