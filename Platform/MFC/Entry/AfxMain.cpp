// The entry of programs on the class-library stand-in: installs the window
// front end where it was built, runs the program's one global application
// object (CWinApp) and returns its exit code.
#include "Platform/MFC/CWinApp.h"
#if VX3D_HAVE_FLTK
#include "Platform/MFC/Window/FltkFrontEnd.h"
#endif

int main(int argc, char** argv)
{
#if VX3D_HAVE_FLTK
    afx::InstallWindowFrontEnd(afx::FltkFrontEnd());
#endif
    return AfxWinMain(argc, argv);
}
