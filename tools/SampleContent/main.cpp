// make-sample-content DIR: writes the viewer's sample content into DIR.
#include <cstdio>

#include "SampleContent.h"

// Passes its single directory argument to SampleContent::WriteAll and turns the returned failure
// count into the exit status: 0 for none, 1 for failures, 2 for wrong usage.
int main(int argc, char** argv)
{
    // argc counts the program name too, so exactly one argument gives 2.
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make-sample-content DIR\n");
        return 2;
    }
    const int failures = SampleContent::WriteAll(argv[1]);
    if (failures != 0)
    {
        std::fprintf(stderr, "make-sample-content: %d files could not be written\n", failures);
        return 1;
    }
    std::printf("Sample content written to %s\n", argv[1]);
    return 0;
}
