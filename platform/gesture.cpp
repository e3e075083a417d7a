// The mouse's gestures: what the devices' pointers did, made into the
// gestures the drawing takes (platform.h), and what a device draws over
// the picture meanwhile.

#include "platform/gesture.h"

#include <cmath>
#include <mutex>

#include "platform/device.h"
#include "platform/keyboard.h"

namespace platform {
namespace detail {
namespace {

// The pointer's state, written by a device's thread, read by a device's
// frames and by the drawing's thread (showview).
struct gesturestate {
  std::mutex lock;
  bool follow = false;          // moves and clicks are asked for
  int held = 0;                 // the button held, 0 when none
  bool dragged = false;         // it moved past the slop since its press
  double fromx = 0, fromy = 0;  // where it was pressed
  double lastx = 0, lasty = 0;  // the pan's last published place
  bool placed = false;          // the pointer's place is known
  double x = 0, y = 0;          // its place
  bool viewed = false;          // a view is told
  double xmin = 0, ymin = 0, dx = 0, dy = 0;
  std::string text;
} G;

}  // namespace

void publishgesture(const gesture& g) {
  event e;
  e.what = event::gesture;
  e.move = g;
  publish(std::move(e));
}

void pointerdid(const pointer& p, double slop) {
  gesture g;
  {
    std::lock_guard<std::mutex> hold(G.lock);
    G.placed = true;
    G.x = p.x;
    G.y = p.y;
    switch (p.what) {
      case pointer::press:
        if (p.button == 8) {
          g.what = gesture::back;
          break;
        }
        if (G.held) break;  // a second button while one is held
        G.held = p.button;
        G.dragged = false;
        G.fromx = G.lastx = p.x;
        G.fromy = G.lasty = p.y;
        break;
      case pointer::motion:
        if (G.held && !G.dragged && std::hypot(p.x - G.fromx, p.y - G.fromy) >= slop)
          G.dragged = true;
        if (G.held && G.dragged && G.held != 1) {  // panning follows the pointer
          g = {gesture::pan, G.lastx, G.lasty, p.x, p.y};
          G.lastx = p.x;
          G.lasty = p.y;
        } else if (!G.held && G.follow) {
          g = {gesture::moved, p.x, p.y};
        }
        break;
      case pointer::release:
        if (p.button != G.held) break;
        if (G.dragged && G.held == 1) {
          g = {gesture::zoomto, G.fromx, G.fromy, p.x, p.y};
        } else if (G.dragged) {
          if (p.x != G.lastx || p.y != G.lasty) g = {gesture::pan, G.lastx, G.lasty, p.x, p.y};
        } else if (G.held == 3) {
          g.what = gesture::back;
        } else if (G.held == 1 && G.follow) {
          g = {gesture::pick, p.x, p.y};
        }
        G.held = 0;
        G.dragged = false;
        break;
      case pointer::wheel:
        g = {p.button > 0 ? gesture::zoomin : gesture::zoomout, p.x, p.y};
        break;
    }
  }
  if (g.what != gesture::none) publishgesture(g);
}

bool dragbox(double& x0, double& y0, double& x1, double& y1) {
  std::lock_guard<std::mutex> hold(G.lock);
  if (G.held != 1 || !G.dragged) return false;
  x0 = G.fromx;
  y0 = G.fromy;
  x1 = G.x;
  y1 = G.y;
  return true;
}

bool pointerpoint(double& re, double& im) {
  std::lock_guard<std::mutex> hold(G.lock);
  const screen& s = screenmemory;
  if (!G.placed || !G.viewed || s.width < 2 || s.height < 2) return false;
  if (G.x < 0 || G.y < 0 || G.x >= s.width || G.y >= s.height) return false;  // off the screen
  double maxx = s.width - 1, maxy = s.height - 1;
  re = G.xmin + G.x * G.dx / maxx;
  im = G.ymin + (maxy - G.y) * G.dy / maxy;
  return true;
}

std::string viewtext() {
  std::lock_guard<std::mutex> hold(G.lock);
  return G.text;
}

void gesturereset() {
  std::lock_guard<std::mutex> hold(G.lock);
  G.held = 0;
  G.dragged = G.placed = G.viewed = G.follow = false;
  G.text.clear();
}

}  // namespace detail

void followpointer(bool on) {
  std::lock_guard<std::mutex> hold(detail::G.lock);
  detail::G.follow = on;
}

void showview(double xmin, double ymin, double dx, double dy, const char* text) {
  std::lock_guard<std::mutex> hold(detail::G.lock);
  detail::G.viewed = true;
  detail::G.xmin = xmin;
  detail::G.ymin = ymin;
  detail::G.dx = dx;
  detail::G.dy = dy;
  detail::G.text = text;
}

}  // namespace platform
