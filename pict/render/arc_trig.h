#pragma once
// The sine, cosine and tangent of an arc's edge, a whole number of degrees
// clockwise from straight up. An arc's pixels on or next to an edge are
// decided by these values to their last bit, and the C libraries of the
// builds (and of one library's variants for different processors) differ
// there: from a table, every build and machine draws an arc alike.
#include <cstdint>

struct ArcTrig {
  double sin;
  double cos;
  double tan;
};

// Of r = degrees * (pi / 180) in doubles, as the native build's C library
// gave them when the table was made (so that its pixels stayed as they
// were); 0 <= degrees < 720 (a start angle below 360 and an extent of up to
// 360 added).
const ArcTrig& ArcTrigOf(int32_t degrees);
