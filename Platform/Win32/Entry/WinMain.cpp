// The program entry of the Win32 stand-in: main() turns the arguments into
// the command-line string a Windows program receives (the text after the
// program name) and calls the program's WinMain.
#include <string>

#include "Platform/Win32/Win32.h"

int main(int argc, char** argv)
{
    // Arguments are joined by single spaces; one holding a space is quoted,
    // as the Windows shell would pass it.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        std::string arg = argv[i] ? argv[i] : "";
        if (arg.find(' ') != std::string::npos)
            commandLine += '"' + arg + '"';
        else
            commandLine += arg;
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
}
