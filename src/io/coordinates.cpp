#include "io/coordinates.h"

#include <cmath>

namespace vuk {

namespace {

// u: one unit at the resolution; e: half the finest map unit.
double unitAt(unsigned bits) { return 360.0 / std::ldexp(1.0, static_cast<int>(bits)); }
constexpr double halfFinestUnit = 180.0 / 16777216.0;

void clampBoth(double& x, double limit) {
  if (x < -limit) x = -limit;
  else if (x > limit) x = limit;
}

}  // namespace

// Outside the west limit on either side the edge goes to the far west.
void westEdge(double& x, unsigned bits) {
  double u = unitAt(bits);
  x -= u / 2;
  double limit = 180 - u + halfFinestUnit;
  if (x < -limit || x > limit) x = -limit;
}

// Outside the east limit on either side the edge goes to the far east.
void eastEdge(double& x, unsigned bits) {
  double u = unitAt(bits);
  x += u / 2;
  double limit = 180 - u - halfFinestUnit;
  if (x < -limit || x > limit) x = limit;
}

void clampLongitude(double& x, unsigned bits) { clampBoth(x, 180 - unitAt(bits) - halfFinestUnit); }

void southEdge(double& x, unsigned bits) {
  double u = unitAt(bits);
  x -= u / 2;
  clampBoth(x, 90 - u - halfFinestUnit);
}

void northEdge(double& x, unsigned bits) {
  double u = unitAt(bits);
  x += u / 2;
  clampBoth(x, 90 - u - halfFinestUnit);
}

void clampLatitude(double& x, unsigned bits) { clampBoth(x, 90 - unitAt(bits) - halfFinestUnit); }

}  // namespace vuk
