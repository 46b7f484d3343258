// Ctrl-C, SIGTERM and SIGHUP end a recording in an orderly way: the handler only notes the signal,
// the recorder stops at the end of the frame, removes what it has not finished and then ends with
// that signal. A signal that was ignored when tunnelcap started (nohup, a shell's trap '' INT, a
// service) stays ignored: the run goes on through it.
#pragma once

namespace tunnel::capture {

// Installs the handlers, for the signals that were not ignored. A write to a broken pipe or beyond
// the file size limit then fails as a write instead of ending the process.
void CatchInterrupts();

// The signal that asked the recorder to stop, or 0.
int PendingInterrupt();
// Whether one has: what the output files ask when a write is held up by a signal.
inline bool Interrupted() { return PendingInterrupt() != 0; }

// Whether a reader that has gone away ends the run by SIGPIPE, quietly, as any filter's: unless
// SIGPIPE was ignored when tunnelcap started, which makes a broken pipe an error like any other
// that a write meets.
bool BrokenPipeEndsQuietly();

// Holds the signals back from here on: what follows must not be cut short.
void HoldInterrupts();

// Ends the process with the signal, as if it had not been caught.
[[noreturn]] void EndWithSignal(int signal);

}  // namespace tunnel::capture
