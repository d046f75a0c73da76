// tactimo for Linux: the program running on the model PC, with this
// terminal as its screen and keyboard, the terminal's mouse as its mouse, the
// monotonic clock as its timer and the current directory as its disk; or,
// with --apply, only its control files applied, with no terminal at all.
#include "platform/host/program.h"

int main(int argc, char** argv) { return host::Main(argc, argv); }
