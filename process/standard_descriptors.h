// Standard descriptors that are closed when a program starts are opened on /dev/null, so that no
// file the program opens (an output file, the connection to a display) can be given one of their
// numbers and be written to as if it were that stream.
#pragma once

namespace tunnel {

// Which of standard input, output and error were closed, as bits 0, 1 and 2.
inline constexpr int kStandardOutputWasClosed = 1 << 1;

// Opens each closed one on /dev/null; the result tells which were closed.
int GuardStandardDescriptors();

}  // namespace tunnel
