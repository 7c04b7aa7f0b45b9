// The entry of programs on the class-library stand-in: runs the program's
// one global application object (CWinApp) and returns its exit code.
#include "Platform/MFC/CWinApp.h"

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
