/*
 * Finds out from outside when a process first shows a drawn window, by asking the X server again
 * and again. Each pass lists the root's children afresh, picks a visible one of sufficient size
 * that belongs to the process, and then counts colours in a copy of its pixels. Windows can vanish
 * between these calls, so X errors are swallowed and the result of each call is checked instead.
 */
#include "FirstPaint.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>
#include <thread>

namespace {

// A window may go away between the listing and the read: not an error here.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

// Gives -1 when the property is missing or has another form, which matches no real process. Xlib
// returns items of format 32 as unsigned long, also where that has 64 bits, hence the cast.
pid_t WindowPid(Display* display, Window window, Atom pidAtom)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    pid_t pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && format == 32 && items == 1)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

// Text, a frame and a background give many colours; an undrawn window one or two.
bool Drawn(Display* display, Window window, int width, int height)
{
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    std::set<unsigned long> colours;
    // Every third pixel in each direction is enough, and the eighth colour ends the search: a
    // window of 1024 x 700 costs at most 342 x 234 = 80028 look-ups, all in the local copy.
    for (int y = 0; y < height && colours.size() < 8; y += 3) {
        for (int x = 0; x < width && colours.size() < 8; x += 3)
            colours.insert(XGetPixel(image, x, y));
    }
    XDestroyImage(image);
    return colours.size() >= 8;
}

} // namespace

double SecondsToFirstPaint(const QByteArray& displayName, pid_t pid,
                           std::chrono::steady_clock::time_point start,
                           std::chrono::steady_clock::time_point deadline, int minWidth,
                           int minHeight)
{
    Display* display = XOpenDisplay(displayName.constData());
    if (!display)
        return -1;
    // Xlib's default handler would end the whole program on the first error. The handler is set
    // for the process, not for this connection.
    XSetErrorHandler(IgnoreErrors);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    double seconds = -1;
    while (seconds < 0 && std::chrono::steady_clock::now() < deadline) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && seconds < 0; ++i) {
                XWindowAttributes attributes;
                // The cheap tests come first, so pixels are copied just for a window that passes
                // them all. Looking at the root's direct children is enough while no window
                // manager puts frames around them.
                if (!XGetWindowAttributes(display, children[i], &attributes) ||
                    attributes.map_state != IsViewable || attributes.c_class != InputOutput ||
                    attributes.width < minWidth || attributes.height < minHeight ||
                    WindowPid(display, children[i], pidAtom) != pid)
                    continue;
                if (Drawn(display, children[i], attributes.width, attributes.height))
                    seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                            .count();
            }
            if (children)
                XFree(children);
        }
        if (seconds < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    XCloseDisplay(display);
    return seconds;
}
