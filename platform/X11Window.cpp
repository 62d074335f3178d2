// Finding another program's top-level window by its title and bringing it forward, on X11.
//
// The toolkit writes the title as UTF-8 into _NET_WM_NAME (WM_NAME only lossily), so titles are
// matched there. A window manager reparents each client into a frame, so the search walks a few
// levels below the root. With a window manager, the EWMH requests restore and activate the window;
// without one, mapping, raising and focusing it directly is all there is.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/DesktopWindow.h"

namespace platform {
namespace {

// Client windows sit below the root (no window manager) or below a frame or two.
constexpr int kSearchDepth = 3;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct XFreer {
    void operator()(void* data) const { XFree(data); }
};
template <typename T>
using XPtr = std::unique_ptr<T, XFreer>;

// A window that vanishes while we look at it, or a focus request the server refuses, is not worth
// ending the process over; Xlib's default handler would exit.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

class ErrorHandlerScope {
  public:
    ErrorHandlerScope() : previous_(XSetErrorHandler(IgnoreErrors)) {}
    ~ErrorHandlerScope() { XSetErrorHandler(previous_); }
    ErrorHandlerScope(const ErrorHandlerScope&) = delete;
    ErrorHandlerScope& operator=(const ErrorHandlerScope&) = delete;

  private:
    XErrorHandler previous_;
};

std::optional<std::string> Utf8Title(Display* display, Window window) {
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, window, name, 0, 4096, False, utf8, &type, &format, &count, &remaining,
                           &raw) != Success)
        return std::nullopt;
    XPtr<unsigned char> data(raw);
    if (type != utf8 || format != 8 || data == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(data.get()), count);
}

Window FindByTitle(Display* display, Window parent, std::string_view title, int depth) {
    Window root = None, ignored = None;
    Window* rawChildren = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &ignored, &rawChildren, &count) == 0) return None;
    XPtr<Window> children(rawChildren);
    // Top of the stacking order first, as a user would see them.
    for (unsigned int i = count; i-- > 0;) {
        const Window child = children.get()[i];
        if (const auto text = Utf8Title(display, child); text && *text == title) return child;
    }
    if (depth <= 1) return None;
    for (unsigned int i = count; i-- > 0;) {
        if (const Window found = FindByTitle(display, children.get()[i], title, depth - 1); found != None)
            return found;
    }
    return None;
}

bool HasWindowManager(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &remaining, &raw) != Success)
        return false;
    XPtr<unsigned char> data(raw);
    return type == XA_WINDOW && count == 1;
}

void SendToRoot(Display* display, Window window, const char* message, long l0, long l1 = 0, long l2 = 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

void BringForward(Display* display, Window window) {
    if (HasWindowManager(display)) {
        constexpr long kRemove = 0, kFromPager = 2;
        const long vertical = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
        const long horizontal =
            static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
        const long hidden = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_HIDDEN", False));
        SendToRoot(display, window, "_NET_WM_STATE", kRemove, vertical, horizontal);
        SendToRoot(display, window, "_NET_WM_STATE", kRemove, hidden);
        XMapRaised(display, window);  // a minimised (iconic) window asks to be normal again
        SendToRoot(display, window, "_NET_ACTIVE_WINDOW", kFromPager, CurrentTime);
    } else {
        XMapRaised(display, window);
        XSync(display, False);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    }
    XSync(display, False);
}

}  // namespace

bool ShowWindowByTitle(std::string_view title, std::string_view displayName) {
    const std::string name(displayName);
    const DisplayPtr display(XOpenDisplay(name.empty() ? nullptr : name.c_str()));
    if (!display) return false;
    const ErrorHandlerScope ignoreErrors;
    const Window window = FindByTitle(display.get(), DefaultRootWindow(display.get()), title, kSearchDepth);
    if (window == None) return false;
    BringForward(display.get(), window);
    return true;
}

}  // namespace platform
