// Sine and cosine from the C library.
#include <cmath>

#include "machine.h"

namespace tunnel {

double Sine(double angle) { return std::sin(angle); }
double Cosine(double angle) { return std::cos(angle); }

}  // namespace tunnel
