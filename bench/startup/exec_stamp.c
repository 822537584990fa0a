/* Prints the monotonic clock and becomes the given program, so that a start-up
 * time counts from the program's own exec: the dynamic loader, library
 * relocation and everything after it, but not the launcher in front of it.
 *
 *   quillane_exec_stamp PRELOAD PROGRAM [ARGS...]
 *
 * PRELOAD (a shared library, or "-" for none) is put into LD_PRELOAD of the
 * program only. The stamp line goes to standard error, with the monotonic
 * clock and the wall clock at the same moment (the page's clock counts from a
 * wall-clock origin):
 *   quillane-bench exec <nanoseconds> <wall-clock nanoseconds>
 */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s PRELOAD PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    if (strcmp(argv[1], "-") != 0 && setenv("LD_PRELOAD", argv[1], 1) != 0) {
        perror("setenv");
        return 2;
    }
    struct timespec now, wall;
    clock_gettime(CLOCK_MONOTONIC, &now);
    clock_gettime(CLOCK_REALTIME, &wall);
    fprintf(stderr, "quillane-bench exec %lld %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec,
            (long long)wall.tv_sec * 1000000000LL + wall.tv_nsec);
    fflush(stderr);
    execvp(argv[2], argv + 2);
    perror(argv[2]);
    return 127;
}
