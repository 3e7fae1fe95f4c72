// e2e-x: what the trader's-day scripts need of the X display, in one quick
// process (a shell pipeline of image tools takes seconds a call on a
// loaded machine).
//   e2e-x windows                      visible top-level windows: id|name|WxH+X+Y
//   e2e-x close <id>                   what a window manager's close button sends
//   e2e-x snap <file>                  the screen into a file
//   e2e-x diff <a> <b> X Y W H         percent of the rectangle's pixels that differ
//   e2e-x count <img> X Y W H RRGGBB   pixels of that colour
//   e2e-x other <img> X Y W H RRGGBB.. pixels of none of those colours
//   e2e-x range <img> X Y W H r0 r1 g0 g1 b0 b1   pixels with channels in the ranges
//   e2e-x column <img> X Y W H r0 r1 g0 g1 b0 b1  the column holding most of them: x count
//   e2e-x words <img> X Y W            the words of a one-line bar: centre width ink
//   e2e-x text <img> X Y W H FACE PX [WEIGHT]
//                                      the numbers on one line of text drawn in that font
//                                      (digits . : + - %), words apart by a space; fails
//                                      on a glyph that is none of them
//   e2e-x textcheck FACE PX            the reader against texts drawn here
//   e2e-x lines <img> X Y W H          the lines of ink in the rectangle: top height
// <img> is a file from snap, or ":" for the screen as it is now.
// The days call it several times a second: it links X alone and starts in a
// few milliseconds. Reading text needs the program's platform layer (and Qt),
// so text and textcheck run in e2e-x-text, the same source built with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "E2eText.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

Display* display()
{
    static Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "e2e-x: no display\n");
        std::exit(1);
    }
    return d;
}

using Image = e2etext::Pixels;

// The screen, or only the rectangle X Y W H of it (the rest stays black): a
// call that reads a small part does not move the whole screen from the server.
Image grab(int gx = 0, int gy = 0, int gw = INT_MAX, int gh = INT_MAX)
{
    Display* d = display();
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a{};
    XGetWindowAttributes(d, root, &a);
    Image img;
    img.w = a.width;
    img.h = a.height;
    img.px.resize(static_cast<size_t>(img.w) * img.h);
    const int x0 = std::max(0, gx), y0 = std::max(0, gy);
    const int x1 = static_cast<int>(std::min<long>(img.w, static_cast<long>(gx) + gw));
    const int y1 = static_cast<int>(std::min<long>(img.h, static_cast<long>(gy) + gh));
    if (x1 <= x0 || y1 <= y0)
        return img;
    XImage* xi = XGetImage(d, root, x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0), AllPlanes,
                           ZPixmap);
    if (!xi)
        return Image{};
    const bool direct = xi->bits_per_pixel == 32 && xi->red_mask == 0xFF0000 && xi->green_mask == 0xFF00 &&
                        xi->blue_mask == 0xFF && xi->byte_order == LSBFirst;
    for (int y = 0; y < y1 - y0; ++y) {
        uint32_t* row = img.px.data() + static_cast<size_t>(y0 + y) * img.w + x0;
        if (direct) {
            std::memcpy(row, xi->data + static_cast<size_t>(y) * xi->bytes_per_line, 4 * static_cast<size_t>(x1 - x0));
            for (int x = 0; x < x1 - x0; ++x)
                row[x] &= 0xFFFFFF;
        } else {
            for (int x = 0; x < x1 - x0; ++x)
                row[x] = XGetPixel(xi, x, y) & 0xFFFFFF;
        }
    }
    XDestroyImage(xi);
    return img;
}

// A file from snap, or ":" for the screen now (only the rectangle X Y W H
// of it when one is given).
Image load(const char* file, int x = 0, int y = 0, int w = INT_MAX, int h = INT_MAX)
{
    if (std::strcmp(file, ":") == 0) {
        Image img = grab(x, y, w, h);
        if (img.w == 0) {
            std::fprintf(stderr, "e2e-x: cannot read the screen\n");
            std::exit(1);
        }
        return img;
    }
    Image img;
    FILE* f = std::fopen(file, "rb");
    int32_t wh[2] = {0, 0};
    if (f && std::fread(wh, sizeof wh, 1, f) == 1 && wh[0] > 0 && wh[1] > 0) {
        img.w = wh[0];
        img.h = wh[1];
        img.px.resize(static_cast<size_t>(img.w) * img.h);
        if (std::fread(img.px.data(), 4, img.px.size(), f) != img.px.size())
            img = Image{};
    }
    if (f)
        std::fclose(f);
    if (img.w == 0) {
        std::fprintf(stderr, "e2e-x: cannot read %s\n", file);
        std::exit(1);
    }
    return img;
}

struct Rect {
    int x, y, w, h;
};

// The rectangle from four arguments, cut to the image.
Rect rect(const Image& img, char** a)
{
    Rect r{std::atoi(a[0]), std::atoi(a[1]), std::atoi(a[2]), std::atoi(a[3])};
    const int x1 = std::min(img.w, r.x + r.w), y1 = std::min(img.h, r.y + r.h);
    r.x = std::max(0, r.x);
    r.y = std::max(0, r.y);
    r.w = std::max(0, x1 - r.x);
    r.h = std::max(0, y1 - r.y);
    return r;
}

int channel(uint32_t c, int i) { return static_cast<int>((c >> (16 - 8 * i)) & 0xFF); }

std::string windowName(Window w)
{
    Display* d = display();
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False, utf8, &type, &format,
                           &n, &after, &data) == Success && data && type == utf8) {
        name.assign(reinterpret_cast<char*>(data), n);
    } else {
        char* plain = nullptr;
        if (XFetchName(d, w, &plain) && plain) {
            name = plain;
            XFree(plain);
        }
    }
    if (data)
        XFree(data);
    std::replace(name.begin(), name.end(), '|', '/');
    return name;
}

int windows()
{
    Display* d = display();
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable)
            continue;
        std::printf("0x%lx|%s|%dx%d+%d+%d\n", children[i], windowName(children[i]).c_str(), a.width, a.height, a.x,
                    a.y);
    }
    if (children)
        XFree(children);
    return 0;
}

int closeWindow(const char* id)
{
    Display* d = display();
    const Window window = std::strtoul(id, nullptr, 0);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(d, window, False, NoEventMask, &event);
    XSync(d, False);
    return sent ? 0 : 1;
}

int snap(const char* file)
{
    const Image img = grab();
    FILE* f = std::fopen(file, "wb");
    const int32_t wh[2] = {img.w, img.h};
    const bool ok = f && img.w > 0 && std::fwrite(wh, sizeof wh, 1, f) == 1 &&
                    std::fwrite(img.px.data(), 4, img.px.size(), f) == img.px.size();
    if (f)
        std::fclose(f);
    return ok ? 0 : 1;
}

// Pixels whose channels differ by more than 8% count as changed.
int diff(char** a)
{
    const Image p = load(a[0]), q = load(a[1]);
    if (p.w != q.w || p.h != q.h) {
        std::printf("100.00\n");
        return 0;
    }
    const Rect r = rect(p, a + 2);
    long changed = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            for (int i = 0; i < 3; ++i)
                if (std::abs(channel(p.at(x, y), i) - channel(q.at(x, y), i)) > 20) {
                    ++changed;
                    break;
                }
    const long area = static_cast<long>(r.w) * r.h;
    std::printf("%.2f\n", area ? 100.0 * changed / area : 0.0);
    return 0;
}

int count(char** a, int colours, bool other)
{
    const Image img = load(a[0], std::atoi(a[1]), std::atoi(a[2]), std::atoi(a[3]), std::atoi(a[4]));
    const Rect r = rect(img, a + 1);
    std::vector<uint32_t> want;
    for (int i = 0; i < colours; ++i)
        want.push_back(std::strtoul(a[5 + i], nullptr, 16));
    long n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            n += (std::find(want.begin(), want.end(), img.at(x, y)) != want.end()) != other;
    std::printf("%ld\n", n);
    return 0;
}

int range(char** a)
{
    const Image img = load(a[0], std::atoi(a[1]), std::atoi(a[2]), std::atoi(a[3]), std::atoi(a[4]));
    const Rect r = rect(img, a + 1);
    long n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            bool in = true;
            for (int i = 0; i < 3; ++i) {
                const int v = channel(img.at(x, y), i);
                in = in && v >= std::atoi(a[5 + 2 * i]) && v <= std::atoi(a[6 + 2 * i]);
            }
            n += in;
        }
    std::printf("%ld\n", n);
    return 0;
}

// Where a vertical line of those colours runs: a cross-hair's.
int column(char** a)
{
    const Image img = load(a[0], std::atoi(a[1]), std::atoi(a[2]), std::atoi(a[3]), std::atoi(a[4]));
    const Rect r = rect(img, a + 1);
    int best = -1;
    long most = 0;
    for (int x = r.x; x < r.x + r.w; ++x) {
        long n = 0;
        for (int y = r.y; y < r.y + r.h; ++y) {
            bool in = true;
            for (int i = 0; i < 3; ++i) {
                const int v = channel(img.at(x, y), i);
                in = in && v >= std::atoi(a[5 + 2 * i]) && v <= std::atoi(a[6 + 2 * i]);
            }
            n += in;
        }
        if (n > most) {
            most = n;
            best = x;
        }
    }
    std::printf("%d %ld\n", best, most);
    return 0;
}

// A bar's text line holds ink where a pixel of rows 7..19 stands out from
// the bar's row 2; columns of ink less than 9 apart make one word.
int words(char** a)
{
    const int x0 = std::atoi(a[1]), y0 = std::atoi(a[2]), w = std::atoi(a[3]);
    const Image img = load(a[0], x0, y0, w, 20);
    std::vector<int> ink(w, 0);
    for (int x = 30; x < w - 10 && x0 + x < img.w; ++x) {
        const uint32_t bg = img.at(x0 + x, y0 + 2);
        for (int y = y0 + 7; y <= y0 + 19 && y < img.h; ++y) {
            int d = 0;
            for (int i = 0; i < 3; ++i)
                d += channel(img.at(x0 + x, y), i) - channel(bg, i);
            ink[x] += std::abs(d) > 150;
        }
    }
    int start = -1, prev = -10;
    auto word = [&](int s, int e) {
        int n = 0;
        for (int x = s; x <= e; ++x)
            n += ink[x];
        std::printf("%d %d %d\n", (s + e) / 2, e - s + 1, n);
    };
    for (int x = 30; x < w - 10; ++x) {
        if (!ink[x])
            continue;
        if (x - prev > 8) {
            if (start >= 0)
                word(start, prev);
            start = x;
        }
        prev = x;
    }
    if (start >= 0)
        word(start, prev);
    return 0;
}

// Rows holding a pixel other than the rectangle's top-left one, in runs.
int lines(char** a)
{
    const Image img = load(a[0], std::atoi(a[1]), std::atoi(a[2]), std::atoi(a[3]), std::atoi(a[4]));
    const Rect r = rect(img, a + 1);
    if (r.w == 0 || r.h == 0)
        return 0;
    const uint32_t bg = img.at(r.x, r.y);
    int start = -1;
    for (int y = r.y; y <= r.y + r.h; ++y) {
        bool ink = false;
        for (int x = r.x; y < r.y + r.h && x < r.x + r.w && !ink; ++x)
            ink = img.at(x, y) != bg;
        if (ink && start < 0)
            start = y;
        if (!ink && start >= 0) {
            std::printf("%d %d\n", start, y - start);
            start = -1;
        }
    }
    return 0;
}

#ifdef E2E_TEXT
e2etext::Font fontOf(char** a, int n)
{
    e2etext::Font f;
    f.face = a[0];
    f.pixels = std::atoi(a[1]);
    if (n > 2)
        f.weight = std::atoi(a[2]);
    return f;
}

int text(char** a, int n)
{
    const Image img = load(a[0]);
    std::string line, error;
    if (!e2etext::ReadLine(img, std::atoi(a[1]), std::atoi(a[2]), std::atoi(a[3]), std::atoi(a[4]), fontOf(a + 5, n - 5),
                           line, error)) {
        std::fprintf(stderr, "e2e-x text: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", line.c_str());
    return 0;
}

#else
// The text commands: the program beside this one, with the same arguments.
int textProgram(char** argv)
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "e2e-x: cannot find its own folder\n");
        return 2;
    }
    std::string path(self, static_cast<size_t>(n));
    path = path.substr(0, path.rfind('/') + 1) + "e2e-x-text";
    ::execv(path.c_str(), argv);
    std::fprintf(stderr, "e2e-x: cannot start %s\n", path.c_str());
    return 2;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "windows" && argc == 2)
        return windows();
    if (cmd == "close" && argc == 3)
        return closeWindow(argv[2]);
    if (cmd == "snap" && argc == 3)
        return snap(argv[2]);
    if (cmd == "diff" && argc == 8)
        return diff(argv + 2);
    if ((cmd == "count" || cmd == "other") && argc >= 8)
        return count(argv + 2, argc - 7, cmd == "other");
    if (cmd == "range" && argc == 13)
        return range(argv + 2);
    if (cmd == "column" && argc == 13)
        return column(argv + 2);
    if (cmd == "words" && argc == 6)
        return words(argv + 2);
    if (cmd == "lines" && argc == 7)
        return lines(argv + 2);
#ifdef E2E_TEXT
    if (cmd == "text" && (argc == 9 || argc == 10))
        return text(argv + 2, argc - 2);
    if (cmd == "textcheck" && (argc == 4 || argc == 5))
        return e2etext::SelfCheck(fontOf(argv + 2, argc - 2));
#else
    if (cmd == "text" || cmd == "textcheck")
        return textProgram(argv);
#endif
    std::fprintf(stderr, "usage: e2e-x windows|close|snap|diff|count|other|range|column|words|lines|text|textcheck ... (see the source)\n");
    return 2;
}
