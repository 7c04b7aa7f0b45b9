// Fuzz target: the dialog commands of input scripts. Any text is parsed
// and carried out on a small dialog with a list, an edit field and
// buttons; the commands that wait or write files are left out, since they
// only talk to the file system.
#include "Platform/MFC/MFC.h"
#include "Platform/MFC/DialogScript.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
const AfxDialogItemTemplate kItems[] = {
    {100, AfxControlClass::ListBox, "", 7, 7, 100, 80, LBS_SORT | LBS_NOTIFY | WS_TABSTOP | WS_VISIBLE, 0},
    {101, AfxControlClass::Edit, "", 7, 90, 100, 14, WS_TABSTOP | WS_VISIBLE, 0},
    {102, AfxControlClass::Button, "&Go", 7, 110, 40, 14, WS_TABSTOP | WS_VISIBLE, 0},
    {103, AfxControlClass::Button, "Off", 50, 110, 40, 14, WS_TABSTOP | WS_VISIBLE | WS_DISABLED, 0},
    {IDOK, AfxControlClass::Button, "OK", 93, 110, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0},
    {IDCANCEL, AfxControlClass::Button, "Cancel", 93, 130, 40, 14, WS_TABSTOP | WS_VISIBLE, 0},
};
const AfxDialogTemplate kDialog = {
    990, false, WS_POPUP | WS_CAPTION, 0, 0, 0, 140, 150, "Fuzz", "MS Sans Serif", 8, kItems,
    sizeof(kItems) / sizeof(kItems[0])};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<afx::ScriptCommand> commands;
    for (afx::ScriptCommand& command : afx::ParseDialogScript(text))
        if (command.verb != "wait" && command.verb != "touch")
            commands.push_back(std::move(command));

    CDialog dialog;
    afx::WindowManager& manager = afx::WindowManager::Get();
    afx::Window* window = manager.CreateDialogWindow(kDialog, nullptr, &dialog);
    dialog.m_hWnd = window->handle;
    for (const char* entry : {"beta", "alpha", "gamma"})
        afx::Send(window->handle, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));

    afx::DialogScript script;
    script.SetCommands(std::move(commands));
    while (!script.AtEnd() && !window->ended)
    {
        afx::PumpPosted();
        script.Step(window);
    }
    manager.Destroy(window);
    dialog.m_hWnd = nullptr;
    return 0;
}
