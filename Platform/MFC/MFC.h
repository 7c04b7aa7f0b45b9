// The class-library stand-in: everything a program on it includes.
#pragma once

#include "Platform/MFC/AfxDefs.h"
#include "Platform/MFC/AfxMessageBox.h"
#include "Platform/MFC/CButton.h"
#include "Platform/MFC/CCmdTarget.h"
#include "Platform/MFC/CDC.h"
#include "Platform/MFC/CDataExchange.h"
#include "Platform/MFC/CDialog.h"
#include "Platform/MFC/CEdit.h"
#include "Platform/MFC/CFileFind.h"
#include "Platform/MFC/CListBox.h"
#include "Platform/MFC/CString.h"
#include "Platform/MFC/CWinApp.h"
#include "Platform/MFC/CWinThread.h"
#include "Platform/MFC/CWnd.h"
#include "Platform/MFC/DialogTemplate.h"
