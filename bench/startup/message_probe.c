/* Loaded with LD_PRELOAD into a program under measurement. The first message
 * its page sends through a script message handler with reply stamps the
 * monotonic clock on standard error and ends the process at once:
 *   quillane-bench first-message <nanoseconds>
 *
 * With QUILLANE_BENCH_ARRIVALS=FILE set, every message is passed on to the
 * program's own handler instead, after its arrival time has been appended to
 * FILE (one native-endian int64 of nanoseconds per message). When the page
 * sends each call once the previous one has been answered, the gap between two
 * arrivals is one whole round trip, page to native and back, to the
 * nanosecond; the page's own clock only counts whole milliseconds.
 *
 * It works from outside the program by taking the place of the handler that
 * the program connects to the "script-message-with-reply-received" signal, so
 * the program measured is the one users run, unchanged.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <glib-object.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* The web view's helper processes are started from this process's environment;
 * they have nothing to probe, and a sandboxed one could not even load us. */
static int arrivals_fd = -1;

__attribute__((constructor)) static void start(void) {
    unsetenv("LD_PRELOAD");
    const char* arrivals = getenv("QUILLANE_BENCH_ARRIVALS");
    if (arrivals && (arrivals_fd = open(arrivals, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600)) < 0) {
        perror(arrivals);
        _exit(3);
    }
    unsetenv("QUILLANE_BENCH_ARRIVALS");
}

static int64_t now_ns(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000LL + now.tv_nsec;
}

typedef gboolean (*MessageFn)(gpointer, gpointer, gpointer, gpointer);

/* The program's handler and its data, which the stamping handler passes on. */
typedef struct {
    MessageFn handler;
    gpointer data;
    GClosureNotify destroy;
} Forward;

static gboolean on_message_stamped(gpointer manager, gpointer value, gpointer reply, gpointer data) {
    const int64_t at = now_ns();
    if (write(arrivals_fd, &at, sizeof at) < 0) _exit(3);
    const Forward* forward = data;
    return forward->handler(manager, value, reply, forward->data);
}

static void forget_forward(gpointer data, GClosure* closure) {
    Forward* forward = data;
    if (forward->destroy) forward->destroy(forward->data, closure);
    g_free(forward);
}

typedef gulong (*ConnectFn)(gpointer, const gchar*, GCallback, gpointer, GClosureNotify, GConnectFlags);

static gboolean on_first_message(gpointer manager, gpointer value, gpointer reply, gpointer data) {
    (void)manager;
    (void)value;
    (void)reply;
    (void)data;
    char line[96];
    const int length = snprintf(line, sizeof line, "quillane-bench first-message %lld\n", (long long)now_ns());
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
    if (!detailed_signal || strncmp(detailed_signal, prefix, sizeof prefix - 1) != 0)
        return real(instance, detailed_signal, handler, data, destroy_data, flags);
    if (arrivals_fd < 0) return real(instance, detailed_signal, G_CALLBACK(on_first_message), data, destroy_data, flags);
    Forward* forward = g_new(Forward, 1);
    memcpy(&forward->handler, &handler, sizeof handler);
    forward->data = data;
    forward->destroy = destroy_data;
    return real(instance, detailed_signal, G_CALLBACK(on_message_stamped), forward, forget_forward, flags);
}
