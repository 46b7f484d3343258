// Ctrl-C, SIGTERM and SIGHUP end a recording in an orderly way: the handler only notes the signal,
// the recorder stops at the end of the frame, removes what it has not finished and then ends with
// that signal.
#pragma once

namespace tunnel::capture {

// Installs the handlers. A write to a broken pipe or beyond the file size limit then fails as a write
// instead of ending the process.
void CatchInterrupts();

// The signal that asked the recorder to stop, or 0.
int PendingInterrupt();
// Whether one has: what the output files ask when a write is held up by a signal.
inline bool Interrupted() { return PendingInterrupt() != 0; }

// Holds the signals back from here on: what follows must not be cut short.
void HoldInterrupts();

// Ends the process with the signal, as if it had not been caught.
[[noreturn]] void EndWithSignal(int signal);

}  // namespace tunnel::capture
