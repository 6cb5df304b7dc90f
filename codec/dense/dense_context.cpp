#include "codec/dense/dense_context.h"

namespace zantro {
namespace {

// Upper bounds (exclusive) of each class but the last, roughly geometric: small sums, which
// smooth areas give, are told apart finely.
constexpr int kActivityBounds[kActivityClasses - 1] = {1,  2,  3,  4,  6,  8,  11, 15,
                                                       20, 27, 36, 48, 64, 90, 128};
constexpr int kCrossBounds[kCrossClasses - 1] = {1, 2, 3, 5, 8, 13, 22};

ContextTables buildTables() {
  ContextTables tables{};
  int k = 0;
  for (int v = 0; v < kActivityTable; ++v) {
    while (k < kActivityClasses - 1 && v >= kActivityBounds[k]) ++k;
    tables.activity[v] = static_cast<uint8_t>(k);
  }
  k = 0;
  for (int v = 0; v < kCrossTable; ++v) {
    while (k < kCrossClasses - 1 && v >= kCrossBounds[k]) ++k;
    tables.cross[v] = static_cast<uint8_t>(k);
  }
  return tables;
}

}  // namespace

const ContextTables& contextTables() {
  static const ContextTables tables = buildTables();
  return tables;
}

}  // namespace zantro
