// Edge helpers for bounding boxes in degrees at a given resolution in bits:
// a box edge is moved out by half a unit of that resolution and kept inside
// the limits the devices accept.
#pragma once

namespace vuk {

void westEdge(double& degrees, unsigned bits);
void eastEdge(double& degrees, unsigned bits);
void clampLongitude(double& degrees, unsigned bits);
void southEdge(double& degrees, unsigned bits);
void northEdge(double& degrees, unsigned bits);
void clampLatitude(double& degrees, unsigned bits);

}  // namespace vuk
