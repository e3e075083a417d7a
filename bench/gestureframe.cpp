// From a wheel click to the window's picture of the new view, on a window
// of the shipped juliaplot under an X server: xdotool clicks the wheel over
// the window, the X server's own raw event of the click is the start, and
// the window's contents, read back again and again (XGetImage), tell when
// the new view shows. Prints, a line a click, the milliseconds to the first
// frame that differs from the picture before it and, for a drawing that
// comes to rest (the complete method), to 99 % of its final lit pixels.
// Each click waits until the window's picture is at rest; the clicks go in
// and out by turns about (X, Y) in the window.
// Usage: gestureframe WINDOW X Y [CLICKS]

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

double nowms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

using mask = std::vector<uint8_t>;  // one byte a pixel: lit or not

mask grab(Display* d, Window w, int width, int height) {
  XImage* im = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
  mask m(static_cast<size_t>(width) * height);
  if (!im) return m;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      m[static_cast<size_t>(y) * width + x] = XGetPixel(im, x, y) != 0;
  XDestroyImage(im);
  return m;
}

size_t lit(const mask& m) {
  return static_cast<size_t>(std::count(m.begin(), m.end(), 1));
}

size_t common(const mask& a, const mask& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] && b[i];
  return n;
}

// The picture once it has not changed for 300 ms.
mask atrest(Display* d, Window w, int width, int height) {
  mask last = grab(d, w, width, height);
  double since = nowms();
  while (nowms() - since < 300) {
    usleep(20000);
    mask m = grab(d, w, width, height);
    if (m != last) {
      last = std::move(m);
      since = nowms();
    }
  }
  return last;
}

// Runs xdotool with args; its process, not waited for.
pid_t xdotool(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("xdotool"));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp("xdotool", argv.data());
    _exit(127);
  }
  return pid;
}

void finished(pid_t pid) {
  int status;
  waitpid(pid, &status, 0);
}

// Waits for the X server's raw press of button; its time, on this clock.
double pressed(Display* d, int button) {
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    XGenericEventCookie* c = &e.xcookie;
    if (c->type != GenericEvent || !XGetEventData(d, c)) continue;
    bool hit =
        c->evtype == XI_RawButtonPress && static_cast<XIRawEvent*>(c->data)->detail == button;
    XFreeEventData(d, c);
    if (hit) return nowms();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: gestureframe WINDOW X Y [CLICKS]\n");
    return 2;
  }
  Window w = std::strtoul(argv[1], nullptr, 0);
  std::string x = argv[2], y = argv[3];
  int clicks = argc > 4 ? std::atoi(argv[4]) : 10;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  int opcode, event, error, major = 2, minor = 0;
  if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(d, &major, &minor) != Success)
    return 1;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawButtonPress);
  XIEventMask m{XIAllMasterDevices, sizeof bits, bits};
  XISelectEvents(d, DefaultRootWindow(d), &m, 1);
  XWindowAttributes a;
  XGetWindowAttributes(d, w, &a);
  std::printf("click  first frame ms  99 %% ms  lit\n");
  finished(xdotool({"mousemove", "--window", argv[1], x, y}));
  for (int i = 0; i < clicks; ++i) {
    int button = i % 2 ? 5 : 4;
    mask before = atrest(d, w, a.width, a.height);
    // timed from the server's event, while xdotool may still be ending
    pid_t click = xdotool({"click", std::to_string(button)});
    double t0 = pressed(d, button), first = -1;
    std::vector<std::pair<double, mask>> seen;
    double since = nowms();
    while (nowms() - since < 300 && nowms() - t0 < 10000) {
      mask g = grab(d, w, a.width, a.height);
      double t = nowms() - t0;
      if (first < 0 && g != before) first = t;
      if (first >= 0 && (seen.empty() || g != seen.back().second)) {
        seen.emplace_back(t, std::move(g));
        since = nowms();
      }
    }
    finished(click);
    const mask& final = seen.empty() ? before : seen.back().second;
    size_t want = lit(final);
    double ninetynine = -1;
    for (const auto& [t, g] : seen)
      if (common(g, final) * 100 >= want * 99) {
        ninetynine = t;
        break;
      }
    std::printf("%s  %8.1f  %8.1f  %zu\n", button == 4 ? "in " : "out", first, ninetynine, want);
    std::fflush(stdout);
  }
  XCloseDisplay(d);
  return 0;
}
