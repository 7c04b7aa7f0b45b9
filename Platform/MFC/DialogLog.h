// The dialog log: with VEXOR_DIALOG_LOG=FILE set, every dialog that opens
// and ends, every message box and every script line that could not be
// carried out is appended to FILE, one line each ("open 102 Veldrin Map
// Editor", "message ...", "ignored ...", "end 102 1"). Tests read it.
#pragma once

namespace afx
{
void DialogLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
}
