// The presenter's side: what graphics.cpp's presenter tells the rooms that
// write to the terminal (tty.cpp, the frame writer), and the pause for stop
// and continue that the signal thread and the presenter share.
#pragma once

namespace platform::detail {

bool stopping();  // closegraph has asked the presenter to end

// Stop and continue while graphics is on: the presenter is asked to get
// out of the terminal's way, says it has, and once the terminal has been
// taken again it draws it all anew.
bool pauseasked();  // the presenter is to finish what it writes, now
void pauseready();  // and has: it writes nothing until paused() is over
bool paused();
bool takerepaint();  // the terminal was taken again: true once
// From the stop handler: wakes the presenter, and whether there is one
// that shows the screen or, asked to end, is still closing its device.
void presenterwake();
bool presenting();

}  // namespace platform::detail
