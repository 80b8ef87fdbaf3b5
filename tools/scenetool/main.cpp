#include "scenetool_app.h"

#if defined(_WIN32)
// Windows shells hand "models\*.ply" over as it is: the C runtime expands wildcards in the
// arguments, as a POSIX shell does, when this is set.
extern "C" {
int _dowildcard = -1;
}
#endif

int main(int argc, char** argv) { return scenetool::run(argc, argv); }
