// SPDX-License-Identifier: Apache-2.0
// exp(x) from basic double arithmetic only, so that it gives the same bits
// on every target (the C libraries' exp may differ in the last bit between
// platforms, and a fused multiply-add here or there changes it too). Within
// a few units in the last place, far finer than any score it feeds.
#ifndef FINDRECT_SALIENCY_PORTABLE_EXP_H
#define FINDRECT_SALIENCY_PORTABLE_EXP_H

#include <array>
#include <cstdint>
#include <cstring>

namespace findrect {

namespace portable_exp_detail {

// exp(r) by its Taylor series to r^terms / terms!, in Horner form. Each
// operation is rounded on its own (-ffp-contract=off). 7 terms leave under
// 2^-60 for |r| <= ln2 / 64, 20 terms the same for |r| <= ln2.
constexpr double Series(double r, int terms) {
  double factorial = 1.0;
  for (int i = 2; i <= terms; ++i) factorial *= i;
  double sum = 1.0 / factorial;
  for (int i = terms - 1; i >= 0; --i) {
    factorial /= (i + 1);
    sum = sum * r + 1.0 / factorial;
  }
  return sum;
}

constexpr int kSteps = 32;  // the table's steps per doubling
constexpr double kLn2 = 0.6931471805599453;

// 2^(j / 32) for j = 0 .. 31, computed by the compiler from the series: the
// same bits on every target, whichever compiler builds it.
constexpr std::array<double, kSteps> MakeTable() {
  std::array<double, kSteps> table{};
  for (int j = 0; j < kSteps; ++j) {
    const double r = j * kLn2 / kSteps;
    table[static_cast<size_t>(j)] = Series(r, 20);
  }
  return table;
}

constexpr std::array<double, kSteps> kTable = MakeTable();

// ln2 / 32 split so that n x kStepHigh is exact for |n| < 2^21.
constexpr double kStepHigh = 0.021660849393811077;  // to 32 significant bits
constexpr double kStepLow = -1.312785960212839e-12;  // ln2 / 32 - kStepHigh

}  // namespace portable_exp_detail

// exp(x) for x <= 0 (0 below -700); every caller passes a weight's exponent.
inline double PortableExp(double x) {
  using namespace portable_exp_detail;
  if (!(x > -700.0)) return 0.0;
  if (x > 0.0) x = 0.0;
  // x = (32 m + j) ln2 / 32 + r, |r| <= ln2 / 64: the nearest step by an
  // integer cast (half away from zero), ln2 / 32 split in two so that
  // n x its high part is exact.
  constexpr double kStepsPerLn2 = kSteps / kLn2;
  const double scaled = x * kStepsPerLn2;
  const int32_t n = static_cast<int32_t>(scaled - 0.5);  // x <= 0, so scaled <= 0
  const double r = (x - n * kStepHigh) - n * kStepLow;
  // n = 32 m + j with 0 <= j < 32 (m <= 0).
  const int32_t j = n & (kSteps - 1);
  const int32_t m = (n - j) / kSteps;
  // 2^m from its bits (m + 1023 stays in 12 .. 1023).
  const uint64_t bits = static_cast<uint64_t>(m + 1023) << 52;
  double scale = 0.0;
  std::memcpy(&scale, &bits, sizeof scale);
  return kTable[static_cast<size_t>(j)] * Series(r, 7) * scale;
}

}  // namespace findrect

#endif
