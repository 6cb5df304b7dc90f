#pragma once
// The dense coder's second predictor: a normalised least-mean-squares filter per plane that
// predicts what the median predictor misses from the neighbours' distances to it and from
// the earlier planes' misses at the same pixel. Integer only: the weights, the step and its
// normalisation give the same numbers on every platform.

#include <cstdint>

#include "codec/dense/dense_context.h"

namespace zantro {

constexpr int kFilterTaps = 8;
// Weights in 1/2^14; a step of about 1/32 of the error per unit of tap energy (energy +
// kFilterFloor, the floor keeping flat areas from steps too large).
constexpr int kWeightBits = 14;
constexpr int kFilterStepBits = 20;
constexpr int kFilterRateBits = 5;  // each step moves about 1/32 of the way
constexpr int32_t kFilterFloor = 64;
constexpr int32_t kMaxWeight = int32_t{1} << (kWeightBits + 2);
constexpr int32_t kMaxTap = 255;

// The number of bits value needs (value > 0).
inline int bitLength(uint32_t value) {
#if defined(__GNUC__)
  return 32 - __builtin_clz(value);
#else
  int bits = 0;
  while (value != 0) {
    ++bits;
    value >>= 1;
  }
  return bits;
#endif
}

struct PlaneFilter {
  int32_t weight[kFilterTaps] = {};

  // The filter's guess, in whole units, of the taps' outcome.
  int32_t predict(const int32_t* tap) const {
    int32_t sum = 0;
    for (int k = 0; k < kFilterTaps; ++k) sum += weight[k] * tap[k];
    return floorShift(sum + (int32_t{1} << (kWeightBits - 1)), kWeightBits);
  }

  // Moves the weights towards the miss: error is the outcome minus predict's guess.
  void learn(const int32_t* tap, int32_t error) {
    int32_t energy = kFilterFloor;
    for (int k = 0; k < kFilterTaps; ++k) energy += tap[k] * tap[k];
    // The step's normalisation to the nearest power of two at or above the energy: a shift,
    // where a division would cost as much as the rest of the sample.
    const int32_t step = (error * (int32_t{1} << kFilterStepBits)) >> bitLength(uint32_t(energy));
    for (int k = 0; k < kFilterTaps; ++k) {
      int32_t w =
          weight[k] + floorShift(step * tap[k], kFilterStepBits - kWeightBits + kFilterRateBits);
      w = w > kMaxWeight ? kMaxWeight : w < -kMaxWeight ? -kMaxWeight : w;
      weight[k] = w;
    }
  }
};

}  // namespace zantro
