// The player executable: SDL's start-up wrapper does not exist on Linux, so main calls the
// program's entry directly.
#include "kernel/dkernel.h"

int main(int argc, char *argv[]) {
    return SDL_main(argc, argv);
}
