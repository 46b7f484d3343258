// Sine and cosine from the C library.
#include <cmath>

#include "machine.h"

namespace tunnel {

double Sine(double angle) { return std::sin(angle); }
double Cosine(double angle) { return std::cos(angle); }

// g++ makes the two calls one call of the C library's sincos, whose reduction of the angle serves
// both; glibc's gives the same two values as its sin and cos.
void SineCosine(double angle, double& sine, double& cosine) {
    sine = std::sin(angle);
    cosine = std::cos(angle);
}

}  // namespace tunnel
