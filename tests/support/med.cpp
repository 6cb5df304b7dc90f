#include "tests/support/med.h"

#include "tests/support/wrapping.h"

namespace zantro {

int32_t medPredict(int32_t left, int32_t above, int32_t corner) {
  const int32_t smaller = left < above ? left : above;
  const int32_t larger = left < above ? above : left;
  if (corner >= larger) return smaller;
  if (corner <= smaller) return larger;
  // corner lies strictly between the two, so the true result does too: the wrapped sum is exact.
  return wrappingSub(wrappingAdd(left, above), corner);
}

// Runs backwards so that every neighbour read still holds a sample, not a residual.
void forwardMed(Plane& plane, int32_t width, int32_t height) {
  if (width < 2 || height < 2) return;
  int32_t** rows = plane.rows;
  for (int32_t y = height - 1; y >= 1; --y) {
    int32_t* row = rows[y];
    const int32_t* up = rows[y - 1];
    for (int32_t x = width - 1; x >= 1; --x) {
      row[x] = wrappingSub(row[x], medPredict(row[x - 1], up[x], up[x - 1]));
    }
  }
  int32_t* top = rows[0];
  for (int32_t x = width - 1; x >= 1; --x) top[x] = wrappingSub(top[x], top[x - 1]);
  for (int32_t y = height - 1; y >= 1; --y) rows[y][0] = wrappingSub(rows[y][0], rows[y - 1][0]);
}

// Runs forwards so that every neighbour read has already been restored.
void inverseMed(Plane& plane, int32_t width, int32_t height) {
  if (width < 2 || height < 2) return;
  int32_t** rows = plane.rows;
  for (int32_t y = 1; y < height; ++y) rows[y][0] = wrappingAdd(rows[y][0], rows[y - 1][0]);
  int32_t* top = rows[0];
  for (int32_t x = 1; x < width; ++x) top[x] = wrappingAdd(top[x], top[x - 1]);
  for (int32_t y = 1; y < height; ++y) {
    int32_t* row = rows[y];
    const int32_t* up = rows[y - 1];
    for (int32_t x = 1; x < width; ++x) {
      row[x] = wrappingAdd(row[x], medPredict(row[x - 1], up[x], up[x - 1]));
    }
  }
}

}  // namespace zantro
