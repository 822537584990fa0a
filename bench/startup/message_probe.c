/* Loaded with LD_PRELOAD into a program under measurement. The first message
 * its page sends through a script message handler with reply stamps the
 * monotonic clock on standard error and ends the process at once:
 *   quillane-bench first-message <nanoseconds>
 *
 * It works from outside the program by taking the place of the handler that
 * the program connects to the "script-message-with-reply-received" signal, so
 * the program measured is the one users run, unchanged.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <glib-object.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* The web view's helper processes are started from this process's environment;
 * they have nothing to probe, and a sandboxed one could not even load us. */
__attribute__((constructor)) static void keep_to_this_process(void) { unsetenv("LD_PRELOAD"); }

typedef gulong (*ConnectFn)(gpointer, const gchar*, GCallback, gpointer, GClosureNotify, GConnectFlags);

static gboolean on_first_message(gpointer manager, gpointer value, gpointer reply, gpointer data) {
    (void)manager;
    (void)value;
    (void)reply;
    (void)data;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[96];
    const int length = snprintf(line, sizeof line, "quillane-bench first-message %lld\n",
                                (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    /* No stdio and no exit handlers: the process is gone the moment the figure is taken. */
    if (write(STDERR_FILENO, line, (size_t)length) < 0) _exit(3);
    _exit(0);
}

gulong g_signal_connect_data(gpointer instance, const gchar* detailed_signal, GCallback handler, gpointer data,
                             GClosureNotify destroy_data, GConnectFlags flags) {
    static ConnectFn real = NULL;
    if (!real) {
        void* found = dlsym(RTLD_NEXT, "g_signal_connect_data");
        memcpy(&real, &found, sizeof real);
    }
    static const char prefix[] = "script-message-with-reply-received";
    if (detailed_signal && strncmp(detailed_signal, prefix, sizeof prefix - 1) == 0)
        handler = G_CALLBACK(on_first_message);
    return real(instance, detailed_signal, handler, data, destroy_data, flags);
}
