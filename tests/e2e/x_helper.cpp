// The end-to-end tests' hands on the display server:
//   x_helper wm         runs the stand-in window manager until it is ended
//   x_helper click X Y  clicks the first pointer button at root coordinates
//   x_helper pixel X Y  prints the colour on screen there as rrggbb
#include "support/window_manager.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

int click(int x, int y) {
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) return 1;
    XTestFakeMotionEvent(display.get(), -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display.get(), 1, True, CurrentTime);
    XTestFakeButtonEvent(display.get(), 1, False, 50);
    // Away again, so that no button shows its hover colour afterwards.
    XTestFakeMotionEvent(display.get(), -1, DisplayWidth(display.get(), 0) - 1, DisplayHeight(display.get(), 0) - 1,
                         50);
    XSync(display.get(), False);
    return 0;
}

int pixel(int x, int y) {
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) return 1;
    XImage* image = XGetImage(display.get(), DefaultRootWindow(display.get()), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 1;
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    std::printf("%06lx\n", value & 0xffffff);
    return 0;
}

int manage_windows() {
    quillane::testing::TinyWindowManager wm;
    if (!wm.running()) return 1;
    std::puts("ready");
    std::fflush(stdout);
    for (;;) {
        wm.pump();
        pollfd fd{wm.connection_fd(), POLLIN, 0};
        poll(&fd, 1, 100);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "wm") == 0) return manage_windows();
    if (argc == 4 && std::strcmp(argv[1], "click") == 0) return click(std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "pixel") == 0) return pixel(std::atoi(argv[2]), std::atoi(argv[3]));
    std::fprintf(stderr, "usage: x_helper wm | x_helper click X Y | x_helper pixel X Y\n");
    return 2;
}
