// How far the drawing has come, as the plot loop's looks saw it: for the
// devices' titles and status lines, and for the save's Description.
#pragma once

#include <cstdint>
#include <string>

namespace platform::detail {

// n with commas between groups of three digits: 118,099,968.
std::string grouped(uint64_t n);

// How far the drawing has come, for a title or a status line: "1,234
// passes, 567 pixels"; the tree walk's "1,234 nodes, 567 pixels", and
// "complete: 1,234 nodes, 567 pixels" once nothing more will be drawn.
std::string progress(uint64_t passes, uint64_t lit);
// The window's title and the terminal's status row: "juliaplot - " and
// the progress.
std::string progresstitle(uint64_t passes, uint64_t lit);
uint64_t passesseen();  // passes of the plot loop, as its last real look saw them
uint64_t passesrun();   // passes of the plot loop: the kbhit calls that found no key
// How far the drawing is: 0 still drawing, else how it ended (a
// drawing_end, from drawingcomplete).
int completion();
// The words for how a drawing ended ("picture complete", "as fine as the
// walk goes"...), as the title, the status line and the Description say
// them.
const char* endwords(int how);

}  // namespace platform::detail
