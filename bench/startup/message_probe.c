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
 *
 * With QUILLANE_BENCH_MARKS=1 set, it also stamps the steps of a start that
 * the program and the bare window share, by standing in front of the GTK,
 * GIO and WebKit calls that make them (one line each, monotonic clock):
 *   quillane-bench mark <nanoseconds> <step> [detail]
 * loaded (the dynamic loader is done), application (GtkApplication created),
 * display (GTK has opened the display, where the program itself asks for it),
 * registered (its bus name is taken), web-context, window (the program's own
 * top-level window; WebKit makes a hidden one of its own earlier),
 * content-manager, navigation (the start page is asked for), main-loop (the
 * main loop turns for the first time), spawn <program> (a helper process of
 * WebKit), request <path> and served <path> (the app's scheme), and
 * first-message. Both programs make these calls the same way, so their marks
 * set side by side show where one start differs from the other.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* The web view's helper processes are started from this process's environment;
 * they have nothing to probe, and a sandboxed one could not even load us. */
static int arrivals_fd = -1;
static int marks_on = 0;

static int64_t now_ns(void);

static void mark(const char* step, const char* detail) {
    if (!marks_on) return;
    char line[512];
    const int length = snprintf(line, sizeof line, "quillane-bench mark %lld %s%s%s\n", (long long)now_ns(), step,
                                detail ? " " : "", detail ? detail : "");
    if (length > 0 &&
        write(STDERR_FILENO, line, (size_t)(length < (int)sizeof line ? length : (int)sizeof line - 1)) < 0)
        _exit(3);
}

/* The next definition of a symbol this library stands in front of. */
#define NEXT(type, name)                                  \
    static __typeof__(type) real_##name = NULL;           \
    if (!real_##name) {                                   \
        void* found = dlsym(RTLD_NEXT, #name);            \
        memcpy(&real_##name, &found, sizeof real_##name); \
    }

__attribute__((constructor)) static void start(void) {
    unsetenv("LD_PRELOAD");
    const char* marks = getenv("QUILLANE_BENCH_MARKS");
    marks_on = marks && strcmp(marks, "1") == 0;
    unsetenv("QUILLANE_BENCH_MARKS");
    mark("loaded", NULL);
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
    mark("first-message", NULL);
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
    if (arrivals_fd < 0)
        return real(instance, detailed_signal, G_CALLBACK(on_first_message), data, destroy_data, flags);
    Forward* forward = g_new(Forward, 1);
    memcpy(&forward->handler, &handler, sizeof handler);
    forward->data = data;
    forward->destroy = destroy_data;
    return real(instance, detailed_signal, G_CALLBACK(on_message_stamped), forward, forget_forward, flags);
}

/* ---- the marks of a start ---------------------------------------------------------- */

typedef void (*SchemeFn)(gpointer request, gpointer data);
typedef struct {
    SchemeFn handler;
    gpointer data;
} Scheme;

static const char* request_path(gpointer request) {
    NEXT(const char* (*)(gpointer), webkit_uri_scheme_request_get_path)
    return real_webkit_uri_scheme_request_get_path ? real_webkit_uri_scheme_request_get_path(request) : "?";
}

static void on_scheme_request(gpointer request, gpointer data) {
    mark("request", request_path(request));
    const Scheme* scheme = data;
    scheme->handler(request, scheme->data);
}

void webkit_web_context_register_uri_scheme(gpointer context, const gchar* name, SchemeFn handler, gpointer data,
                                            GDestroyNotify destroy) {
    NEXT(void (*)(gpointer, const gchar*, SchemeFn, gpointer, GDestroyNotify), webkit_web_context_register_uri_scheme)
    if (!marks_on) {
        real_webkit_web_context_register_uri_scheme(context, name, handler, data, destroy);
        return;
    }
    /* Lives as long as the process: a context registers its scheme once. */
    Scheme* scheme = g_new(Scheme, 1);
    scheme->handler = handler;
    scheme->data = data;
    real_webkit_web_context_register_uri_scheme(context, name, on_scheme_request, scheme, NULL);
    (void)destroy;
}

void webkit_uri_scheme_request_finish(gpointer request, gpointer stream, gint64 length, const gchar* type) {
    NEXT(void (*)(gpointer, gpointer, gint64, const gchar*), webkit_uri_scheme_request_finish)
    mark("served", request_path(request));
    real_webkit_uri_scheme_request_finish(request, stream, length, type);
}

void webkit_uri_scheme_request_finish_with_response(gpointer request, gpointer response) {
    NEXT(void (*)(gpointer, gpointer), webkit_uri_scheme_request_finish_with_response)
    mark("served", request_path(request));
    real_webkit_uri_scheme_request_finish_with_response(request, response);
}

gpointer gtk_application_new(const gchar* id, GApplicationFlags flags) {
    NEXT(gpointer(*)(const gchar*, GApplicationFlags), gtk_application_new)
    gpointer app = real_gtk_application_new(id, flags);
    mark("application", NULL);
    return app;
}

gboolean g_application_register(GApplication* app, GCancellable* cancellable, GError** error) {
    NEXT(gboolean(*)(GApplication*, GCancellable*, GError**), g_application_register)
    const gboolean done = real_g_application_register(app, cancellable, error);
    mark("registered", NULL);
    return done;
}

gpointer webkit_web_context_new(void) {
    NEXT(gpointer(*)(void), webkit_web_context_new)
    mark("web-context", NULL);
    return real_webkit_web_context_new();
}

gpointer gtk_window_new(int type) {
    NEXT(gpointer(*)(int), gtk_window_new)
    if (type == 0 /* GTK_WINDOW_TOPLEVEL */) mark("window", NULL);
    return real_gtk_window_new(type);
}

/* GTK's own start, where the program calls it: a GtkApplication's startup
 * calls it from inside GTK, where it cannot be stood in front of, and WebKit
 * calls it again later, when there is nothing left to open. */
static int display_open(void) {
    static gpointer (*get_default)(void) = NULL;
    if (!get_default) {
        void* found = dlsym(RTLD_DEFAULT, "gdk_display_get_default");
        memcpy(&get_default, &found, sizeof get_default);
    }
    return get_default && get_default();
}

void gtk_init(int* argc, char*** argv) {
    NEXT(void (*)(int*, char***), gtk_init)
    const int was_open = display_open();
    real_gtk_init(argc, argv);
    if (!was_open) mark("display", NULL);
}

gboolean gtk_init_check(int* argc, char*** argv) {
    NEXT(gboolean(*)(int*, char***), gtk_init_check)
    const int was_open = display_open();
    const gboolean opened = real_gtk_init_check(argc, argv);
    if (!was_open) mark("display", NULL);
    return opened;
}

/* The first turn of the default main loop, however the program runs it. */
static void mark_main_loop(GMainContext* context) {
    static int turned = 0;
    if (turned || (context && context != g_main_context_default())) return;
    turned = 1;
    mark("main-loop", NULL);
}

gboolean g_main_context_iteration(GMainContext* context, gboolean may_block) {
    NEXT(gboolean(*)(GMainContext*, gboolean), g_main_context_iteration)
    mark_main_loop(context);
    return real_g_main_context_iteration(context, may_block);
}

void g_main_loop_run(GMainLoop* loop) {
    NEXT(void (*)(GMainLoop*), g_main_loop_run)
    mark_main_loop(g_main_loop_get_context(loop));
    real_g_main_loop_run(loop);
}

gpointer gtk_application_window_new(gpointer app) {
    NEXT(gpointer(*)(gpointer), gtk_application_window_new)
    mark("window", NULL);
    return real_gtk_application_window_new(app);
}

gpointer webkit_user_content_manager_new(void) {
    NEXT(gpointer(*)(void), webkit_user_content_manager_new)
    mark("content-manager", NULL);
    return real_webkit_user_content_manager_new();
}

void webkit_web_view_load_uri(gpointer view, const gchar* uri) {
    NEXT(void (*)(gpointer, const gchar*), webkit_web_view_load_uri)
    mark("navigation", NULL);
    real_webkit_web_view_load_uri(view, uri);
}

GSubprocess* g_subprocess_launcher_spawnv(GSubprocessLauncher* launcher, const gchar* const* argv, GError** error) {
    NEXT(GSubprocess * (*)(GSubprocessLauncher*, const gchar* const*, GError**), g_subprocess_launcher_spawnv)
    if (marks_on && argv && argv[0]) {
        /* bwrap runs the helper named after its own options; name the helper. */
        const char* named = argv[0];
        for (const gchar* const* word = argv; *word; ++word)
            if (strstr(*word, "WebKit") && strstr(*word, "Process")) named = *word;
        const char* slash = strrchr(named, '/');
        mark("spawn", slash ? slash + 1 : named);
    }
    return real_g_subprocess_launcher_spawnv(launcher, argv, error);
}
