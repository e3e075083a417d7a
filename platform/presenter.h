// The presenter: the thread that shows the screen on the device from
// initgraph to closegraph (graphics.cpp), and the pause for stop and
// continue that it shares with the signal thread (pause.cpp). For the
// signal thread, for the rooms that write to the terminal while it
// presents (tty.cpp, the frame writer), and for the keyboard and the
// window, which wake it or ask whether it runs.
//
// The pause, in order:
//   1. The signal thread, stopped from outside (kill -TSTP) or continued
//      after a SIGSTOP, calls pausepresenter: it asks (pauseasked is
//      true), wakes the presenter, and waits until the presenter says it
//      is out of the way, the presenter is not running, the terminal has
//      been given up, or twice stuckwait has passed.
//   2. The presenter, at its next wait, finishes the frame it is writing
//      (a device writing a frame sees pauseasked and closes what it began),
//      then calls pauseready and writes nothing while paused is true.
//   3. The signal thread gives the terminal back, stops the program, and
//      once continued takes the terminal again; then resumepresenter ends
//      the pause and has the presenter draw it all anew.
//   4. The presenter sees paused false, and takerepaint true once: its next
//      frame draws the whole screen.
#pragma once

namespace platform::detail {

bool stopping();  // closegraph has asked the presenter to end

// Wakes the presenter, from any thread and from the stop handler.
void presenterwake();
// Whether there is a presenter that shows the screen or, asked to end, is
// still closing its device.
bool presenting();

// The signal thread's side of the pause (1 and 3 above).
void pausepresenter();
void resumepresenter();

// The presenter's side (2 and 4 above).
bool pauseasked();   // the presenter is to finish what it writes, now
void pauseready();   // and has: it writes nothing until paused() is over
bool paused();       // between pausepresenter and resumepresenter
bool takerepaint();  // the terminal was taken again: true once

}  // namespace platform::detail
