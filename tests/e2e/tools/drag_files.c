/* Drags a list of URIs from a small window of its own along a path of screen
 * points, as a person would drag files out of a file manager: the press at the
 * first point (inside this window), the release at the last. The pointer is
 * moved through the X test extension, so the drag is a real one that the
 * target receives over the display.
 *
 *   drag_files X,Y [X,Y ...] -- URI [URI ...]
 *
 * The URIs are offered as text/uri-list exactly as given (CR LF between
 * them). Prints "dropped" or "not dropped" and exits 0 once the drag has
 * ended; exits 2 on bad arguments, 3 when the drag did not end in time. */

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_POINTS 16
#define STEPS_PER_LEG 12

typedef struct {
    int x, y;
} Point;

static Point points[MAX_POINTS];
static int point_count;
static GString* uri_list;
static int leg, step;
static gboolean failed;

static Display* display(void) { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

static void move_to(int x, int y) {
    XTestFakeMotionEvent(display(), -1, x, y, CurrentTime);
    XFlush(display());
}

static gboolean release(gpointer data) {
    (void)data;
    XTestFakeButtonEvent(display(), 1, False, CurrentTime);
    XFlush(display());
    return G_SOURCE_REMOVE;
}

/* One small step along the current leg; the target sees motion all the way. */
static gboolean walk(gpointer data) {
    (void)data;
    if (leg + 1 >= point_count) {
        g_timeout_add(150, release, NULL);
        return G_SOURCE_REMOVE;
    }
    Point a = points[leg], b = points[leg + 1];
    ++step;
    move_to(a.x + (b.x - a.x) * step / STEPS_PER_LEG, a.y + (b.y - a.y) * step / STEPS_PER_LEG);
    if (step == STEPS_PER_LEG) {
        step = 0;
        ++leg;
    }
    return G_SOURCE_CONTINUE;
}

static gboolean press(gpointer data) {
    (void)data;
    move_to(points[0].x, points[0].y);
    XTestFakeButtonEvent(display(), 1, True, CurrentTime);
    XFlush(display());
    g_timeout_add(40, walk, NULL);
    return G_SOURCE_REMOVE;
}

static void on_data_get(GtkWidget* w, GdkDragContext* c, GtkSelectionData* data, guint info, guint time, gpointer u) {
    (void)w, (void)c, (void)info, (void)time, (void)u;
    gtk_selection_data_set(data, gdk_atom_intern_static_string("text/uri-list"), 8, (const guchar*)uri_list->str,
                           (gint)uri_list->len);
}

static gboolean on_failed(GtkWidget* w, GdkDragContext* c, GtkDragResult result, gpointer u) {
    (void)w, (void)c, (void)result, (void)u;
    failed = TRUE;
    return TRUE;
}

static void on_end(GtkWidget* w, GdkDragContext* c, gpointer u) {
    (void)w, (void)c, (void)u;
    puts(failed ? "not dropped" : "dropped");
    fflush(stdout);
    gtk_main_quit();
}

static gboolean give_up(gpointer data) {
    (void)data;
    fputs("the drag did not end\n", stderr);
    exit(3);
}

static gboolean on_mapped(GtkWidget* w, GdkEvent* e, gpointer u) {
    (void)w, (void)e, (void)u;
    g_timeout_add(300, press, NULL);
    return FALSE;
}

int main(int argc, char** argv) {
    /* Read before GTK, whose option parser would take the "--". */
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (point_count == MAX_POINTS || sscanf(argv[i], "%d,%d", &points[point_count].x, &points[point_count].y) != 2)
            return 2;
        ++point_count;
    }
    if (point_count < 2 || i + 1 >= argc) return 2;
    uri_list = g_string_new(NULL);
    for (++i; i < argc; ++i) g_string_append_printf(uri_list, "%s\r\n", argv[i]);
    int no_args = 1;
    gtk_init(&no_args, &argv);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 60, 60);
    gtk_window_move(GTK_WINDOW(window), points[0].x - 30, points[0].y - 30);
    GtkWidget* source = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), source);
    GtkTargetEntry target = {"text/uri-list", 0, 0};
    gtk_drag_source_set(source, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY | GDK_ACTION_MOVE);
    g_signal_connect(source, "drag-data-get", G_CALLBACK(on_data_get), NULL);
    g_signal_connect(source, "drag-failed", G_CALLBACK(on_failed), NULL);
    g_signal_connect(source, "drag-end", G_CALLBACK(on_end), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
    g_timeout_add_seconds(15, give_up, NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
