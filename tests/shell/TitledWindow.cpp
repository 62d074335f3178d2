// A plain resizable top-level window with a UTF-8 title given on the command line, for the tests
// of finding and bringing forward a window by its title. Prints "ready" once mapped, then waits
// until it is ended.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 300, 200, 0, 0,
                                              WhitePixel(display, DefaultScreen(display)));
    const auto* title = reinterpret_cast<const unsigned char*>(argv[1]);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace, title,
                    static_cast<int>(std::strlen(argv[1])));
    // The legacy title, which tools search, differs: only the UTF-8 one must match.
    XStoreName(display, window, "Nimbrel test window");
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify) break;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (XEvent event;;) XNextEvent(display, &event);
}
