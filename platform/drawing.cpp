// The drawing's state, and the words that tell it.

#include "platform/drawing.h"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "platform/gesture.h"
#include "platform/platform.h"
#include "platform/settings.h"

namespace platform::detail {

namespace {

// What the plot loop's thread tells the presenter's of the drawing.
struct drawingstate {
  std::atomic<uint64_t> seen{0};  // passes, as the last real look saw them
  std::atomic<int> how{0};        // 0 still drawing, else a drawing_end
  std::atomic<int> method{-1};    // the method that draws; -1: the settings'
};

// Each field is atomic by itself, but nothing ties them together: a reader may pair a new count
// with an older ending.
drawingstate drawing;

// Whether the tree walk draws the picture.
bool bytree() {
  // Loaded once, so that the test and the comparison see the same value. A method of 0 or more
  // overrides the setting, even one that asks for the complete picture.
  int method = drawing.method.load(std::memory_order_relaxed);
  return method < 0 ? setting().complete : method == methodcomplete;
}

}  // namespace

std::string grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits is left: 1234567 gets one at i = 1 (6 left)
    // and at i = 4 (3 left). Without i > 0, 123456 would begin with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

const char* counting(bool one) {
  if (bytree()) return one ? "node" : "nodes";
  return one ? "pass" : "passes";
}

std::string counted(uint64_t n) {
  return grouped(n) + " " + counting(n == 1);
}

uint64_t passesseen() {
  return drawing.seen.load(std::memory_order_relaxed);
}

int completion() {
  return drawing.how.load(std::memory_order_relaxed);
}

std::string progress(uint64_t passes, uint64_t lit) {
  std::string counts = grouped(passes) + " " + counting() + ", " + grouped(lit) + " pixels";
  int how = completion();
  // A complete picture gets the short "complete: ", not the "picture complete" of endwords; the
  // other endings take their words from there.
  return how == endcomplete ? "complete: " + counts
         : how != 0         ? std::string(endwords(how)) + ": " + counts
                            : counts;
}

const char* endwords(int how) {
  switch (how) {
    case endcomplete:
      return "picture complete";
    case endceiling:
      return "as fine as the walk goes";
    case endmemory:
      return "as fine as memory allows";
    case enddoubles:
      return "too deep for doubles";
    default:
      return "";
  }
}

std::string pointertext(double re, double im) {
  char text[64];
  // The sign is printed apart from the magnitude, so -1.125 gives "- 1.125i"; signbit also catches
  // -0.0, which gives "- 0i". Ten digits a number keep the text well within 64 bytes.
  std::snprintf(text, sizeof text, "at %.10g %s %.10gi", re, std::signbit(im) ? "-" : "+",
                std::fabs(im));
  return text;
}

std::string progresstitle(uint64_t passes, uint64_t lit) {
  std::string title = "juliaplot - ";
  if (std::string view = viewtext(); !view.empty()) title += view + " - ";
  title += progress(passes, lit);
  // re and im are set only when pointerpoint returns true, so they are read nowhere else.
  if (double re, im; pointerpoint(re, im)) title += " - " + pointertext(re, im);
  return title;
}

std::string drawingfacts(uint64_t lit) {
  std::string d;
  if (bytree())  // the tree walk draws no random numbers: no seed
    d = std::string("method complete; ") +
        (completion() != 0 ? std::string(endwords(completion())) + "; " : "");
  else
    d = "seed " + std::to_string(randseed) + "; ";
  d += counted(passesrun());
  return d + "; " + grouped(lit) + (lit == 1 ? " pixel" : " pixels");
}

// The method stays as drawnby left it, so a new drawing goes on counting in the same unit.
void drawingbegins() {
  drawing.seen.store(0);
  drawing.how.store(0);
}

void drawingseen(uint64_t passes) {
  drawing.seen.store(passes, std::memory_order_relaxed);
}

void drawingended(int how) {
  drawing.how.store(how, std::memory_order_relaxed);
}

}  // namespace platform::detail

namespace platform {

void drawnby(drawing_method method) {
  detail::drawing.method.store(method, std::memory_order_relaxed);
}

}  // namespace platform
