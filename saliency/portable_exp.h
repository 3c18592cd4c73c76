// SPDX-License-Identifier: Apache-2.0
// exp(x) from additions, multiplications and one division of doubles only,
// so that it gives the same bits on every target (the C libraries' exp
// differ in the last bit between platforms). Accurate to a few units in the
// last place, which is far finer than any score it feeds.
#ifndef FINDRECT_SALIENCY_PORTABLE_EXP_H
#define FINDRECT_SALIENCY_PORTABLE_EXP_H

#include <cstdint>
#include <cstring>

namespace findrect {

// exp(x) for x in [-700, 700]; 0 below, and +inf above is never asked for
// (every caller passes x <= 0). Needs -ffp-contract=off like the rest of
// the core: every operation is rounded on its own.
inline double PortableExp(double x) {
  if (!(x > -700.0)) return 0.0;
  if (x > 700.0) x = 700.0;
  // x = k ln2 + r, |r| <= ln2 / 2: k by rounding half away from zero with an
  // integer cast, ln2 split in two so that k x ln2High is exact.
  constexpr double kInvLn2 = 1.4426950408889634;
  constexpr double kLn2High = 6.93147180369123816490e-01;  // 32 significant bits
  constexpr double kLn2Low = 1.90821492927058770002e-10;
  const double scaled = x * kInvLn2;
  const int32_t k = static_cast<int32_t>(scaled < 0.0 ? scaled - 0.5 : scaled + 0.5);
  const double r = (x - k * kLn2High) - k * kLn2Low;
  // exp(r) by its Taylor series to r^13 / 13!, in Horner form: the last term
  // is below 2^-60 for |r| <= 0.35.
  double sum = 1.0 / 6227020800.0;
  constexpr double kFactorials[13] = {479001600.0, 39916800.0, 3628800.0, 362880.0, 40320.0, 5040.0, 720.0,
                                      120.0,       24.0,       6.0,       2.0,      1.0,    1.0};
  for (double f : kFactorials) sum = sum * r + 1.0 / f;
  // Times 2^k, built from its bits (k + 1023 stays in 323 .. 2033).
  const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
  double scale = 0.0;
  std::memcpy(&scale, &bits, sizeof scale);
  return sum * scale;
}

}  // namespace findrect

#endif
