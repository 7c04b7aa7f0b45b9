// The program entry of the Win32 stand-in: main() turns the arguments into
// the command-line string a Windows program receives (the text after the
// program name) and calls the program's WinMain.
#include <string>

#include "Platform/Win32/Win32.h"

int main(int argc, char** argv)
{
    std::string commandLine = VexorBuildCommandLine(argc, argv);
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
}
