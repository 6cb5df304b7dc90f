#pragma once
#include <cstdint>

#include "codec/image_types.h"

namespace zantro {

// Median edge-detecting prediction of a sample from its left, upper and upper-left neighbours.
int32_t medPredict(int32_t left, int32_t above, int32_t corner);

// Replaces the plane's samples by their MED residuals, in place. Planes narrower or lower
// than 2 are left as they are.
void forwardMed(Plane& plane, int32_t width, int32_t height);

// Undoes forwardMed in place.
void inverseMed(Plane& plane, int32_t width, int32_t height);

}  // namespace zantro
