// The viewer program's entry.
#include "Platform/Win32/Win32.h"
#include "VX3D_TestApplication.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    return RunViewer(commandLine);
}
