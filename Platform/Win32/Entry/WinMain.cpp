// The program entry of the Win32 stand-in: main() turns the arguments into
// the command-line string a Windows program receives (the text after the
// program name) and calls the program's WinMain. A run whose input script
// (VEXOR_INPUT) cannot be loaded ends at once with status 2.
#include <string>

#include "Platform/Win32/InputScript.h"
#include "Platform/Win32/Win32.h"

int main(int argc, char** argv)
{
    if (!VexorStartInputScript())
        return 2;
    std::string commandLine = VexorBuildCommandLine(argc, argv);
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
}
