#pragma once
// What the dense coder learns while it codes a strip, and the same in the decoder: per context
// a token model and a bias correction. A context is the plane, the local activity (gradients
// and the neighbours' residuals) and the size of the earlier planes' residuals at the pixel.

#include <cstdint>

#include "codec/dense/token_model.h"

namespace zantro {

constexpr int kDensePlanes = 3;
constexpr int kActivityClasses = 16;
constexpr int kCrossClasses = 8;
constexpr int kDenseContexts = kDensePlanes * kActivityClasses * kCrossClasses;
// Activity and cross sums are looked up below these; larger ones share the last class.
constexpr int kActivityTable = 1024;
constexpr int kCrossTable = 512;

// Bias correction: a running mean of the context's prediction errors (value minus the
// prediction before correction) in 1/64ths, each error weighing 1/16; the correction is that
// mean rounded. Floor shifts keep it exact and the same on every platform.
constexpr int kBiasFraction = 6;
constexpr int kBiasMemory = 4;

// Shifts of negative values round down (arithmetic shifts) on every compiler the library
// supports; the check keeps a build elsewhere from silently coding other bytes.
static_assert((-5 >> 1) == -3, "signed right shifts must be arithmetic");
inline int32_t floorShift(int32_t value, int bits) { return value >> bits; }

struct BiasCorrection {
  int32_t mean = 0;  // in 1/64ths
  int32_t correction = 0;

  void learn(int32_t error) {
    mean += floorShift(error * (1 << kBiasFraction) - mean, kBiasMemory);
    correction = floorShift(mean + (1 << (kBiasFraction - 1)), kBiasFraction);
  }
};

struct DenseContexts {
  TokenModel models[kDenseContexts];
  BiasCorrection bias[kDenseContexts];
};

// The classes for an activity sum and for a cross sum.
struct ContextTables {
  uint8_t activity[kActivityTable];
  uint8_t cross[kCrossTable];
};
const ContextTables& contextTables();

}  // namespace zantro
