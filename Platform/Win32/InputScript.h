// Input scripts of the Win32 stand-in: the script of VEXOR_INPUT is loaded
// on first use; tests may set one directly. The format is documented in
// Platform/Win32/README.md (one command a line, '#' starts a comment).
#pragma once

#include <cstdint>
#include <string>

// Replaces the script with this text and starts it from the top. False (with
// the line in *error) when a line cannot be read; the old script stays.
bool VexorSetInputScript(const std::string& text, std::string* error);
// The same from a file (the name is mapped like any file name).
bool VexorLoadInputScript(const char* path, std::string* error);
// Loads the script of VEXOR_INPUT now, when one is named and none is loaded
// yet. False, reported on standard error with the line, when it cannot be
// loaded: the program's entry then ends the run, since a run without its
// script would never end.
bool VexorStartInputScript();
// No script; the main window is closed after frameLimit frames (0: never).
void VexorClearInputScript(uint64_t frameLimit);
// True once the script has run to its end and closed the main window.
bool VexorInputScriptFinished();
// True while a script drives the input.
bool VexorScriptInUse();
