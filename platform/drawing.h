// The drawing's state: how far it has come, as the plot loop's looks saw
// it, and how it ended. The keyboard's look (keyboard.cpp) tells it the
// passes and drawingcomplete how it ended; the devices read it for their
// titles and status lines, and the save for its Description. It alone
// says whether the drawing counts passes (the random walk) or nodes (the
// tree walk).
#pragma once

#include <cstdint>
#include <string>

namespace platform::detail {

// n with commas between groups of three digits: 118,099,968.
std::string grouped(uint64_t n);

// What the drawing counts: "passes" of the random walk or "nodes" of the
// tree walk; one: the singular, "pass" or "node".
const char* counting(bool one = false);
// n of what the drawing counts, grouped: "1 pass", "118,099,968 nodes".
std::string counted(uint64_t n);

// How far the drawing has come, for a title or a status line: "1,234
// passes, 567 pixels"; the tree walk's "1,234 nodes, 567 pixels", and
// "complete: 1,234 nodes, 567 pixels" once nothing more will be drawn.
std::string progress(uint64_t passes, uint64_t lit);
// The window's title and the terminal's status row: "juliaplot - ", the
// view as its numbers type it back (showview), the progress, and last the
// point of the plane under the pointer when it is over the screen, so
// that a row cut short from its end loses that first:
// "juliaplot - c = 0.123 + 0.745i; x -2 .. 2; y -1.5 .. 1.5 - 1,234
// passes, 567 pixels - at 0.25 - 1.125i".
std::string progresstitle(uint64_t passes, uint64_t lit);
// The point under the pointer as the title says it: "at 0.25 - 1.125i".
std::string pointertext(double re, double im);
uint64_t passesseen();  // passes of the plot loop, as its last real look saw them
uint64_t passesrun();   // passes of the plot loop: the kbhit calls that found no key
// How far the drawing is: 0 still drawing, else how it ended (a
// drawing_end, from drawingcomplete).
int completion();
// The words for how a drawing ended ("picture complete", "as fine as the
// walk goes"...), as the title, the status line and the Description say
// them.
const char* endwords(int how);
// The drawing's part of a saved picture's Description: for the tree walk
// "method complete; " with how it ended and the nodes, for the random
// walk "seed N; " and the passes; then the pixels lit.
std::string drawingfacts(uint64_t lit);

// For the keyboard: a new drawing; the passes its look saw; how it ended.
void drawingbegins();
void drawingseen(uint64_t passes);
void drawingended(int how);

}  // namespace platform::detail
