#pragma once

namespace app {

// Ctrl-C in a terminal (SIGINT) and a polite kill (SIGTERM). The handler only notes which signal
// came: saving is no work for a signal handler, so the run ends between two frames, on the main
// thread, through the same door as closing the window. A second signal of the same kind ends the
// process at once, for a run that no longer answers.
void CatchStopSignals();

// The signal caught since CatchStopSignals, or 0.
int CaughtStopSignal();

}  // namespace app
