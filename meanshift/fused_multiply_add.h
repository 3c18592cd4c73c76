// SPDX-License-Identifier: Apache-2.0
// FusedMultiplyAdd(a, b, c): a * b + c with one rounding, as std::fma, for
// every layer of the core.
//
// Where the target has no multiply-add instruction (WebAssembly) the C
// library's std::fma is an integer emulation costing tens of nanoseconds,
// and the saliency's pair sums spend most of their time in it. There the
// core uses EmulatedFma: the product split exactly into two doubles
// (Veltkamp and Dekker), the sums kept exact with TwoSum, and the last
// two parts joined by an addition rounded to odd, so that the final
// round-to-nearest addition rounds once (Boldo and Melquiond's emulated
// FMA). It is exact only away from overflow and underflow, so operands
// outside a safe range go to std::fma. Everywhere else FusedMultiplyAdd is
// std::fma itself.
#ifndef FINDRECT_MEANSHIFT_FUSED_MULTIPLY_ADD_H
#define FINDRECT_MEANSHIFT_FUSED_MULTIPLY_ADD_H

#include <cmath>
#include <cstdint>
#include <cstring>

namespace findrect {

namespace fma_detail {

inline uint64_t Bits(double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

inline double FromBits(uint64_t u) {
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

// Biased exponent field (0 for zero and subnormals, 2047 for inf and NaN).
inline int32_t ExponentField(double v) { return static_cast<int32_t>((Bits(v) >> 52) & 0x7FF); }

// s + e == x + y exactly, s = RN(x + y) (Knuth's TwoSum: no ordering needed).
inline void TwoSum(double x, double y, double* s, double* e) {
  const double sum = x + y;
  const double yVirtual = sum - x;
  const double xVirtual = sum - yVirtual;
  *s = sum;
  *e = (x - xVirtual) + (y - yVirtual);
}

// hi + lo == v exactly, each with at most 26 significant bits.
inline void Split(double v, double* hi, double* lo) {
  const double t = 134217729.0 * v;  // 2^27 + 1
  const double h = t - (t - v);
  *hi = h;
  *lo = v - h;
}

// p + e == x * y exactly, p = RN(x * y).
inline void TwoProduct(double x, double y, double* p, double* e) {
  double xh, xl, yh, yl;
  Split(x, &xh, &xl);
  Split(y, &yh, &yl);
  const double product = x * y;
  *p = product;
  *e = ((xh * yh - product) + xh * yl + xl * yh) + xl * yl;
}

// x + y rounded to odd: exact sums are kept, any other lands on the
// neighbour of the truncated sum whose last significand bit is 1.
inline double AddRoundToOdd(double x, double y) {
  double s, e;
  TwoSum(x, y, &s, &e);
  const uint64_t u = Bits(s);
  if (e == 0.0 || (u & 1) != 0) return s;
  // s is even and inexact: step one unit toward the exact sum, which is odd.
  return FromBits((e > 0.0) == (s > 0.0) ? u + 1 : u - 1);
}

}  // namespace fma_detail

// a * b + c rounded once, for operands whose exponents keep every partial
// result of the emulation a normal double: a, b with magnitudes in
// [2^-400, 2^400], c zero or in [2^-900, 2^900]. Any other operand (zero,
// subnormal, huge, infinite, NaN) is answered by std::fma.
inline double EmulatedFma(double a, double b, double c) {
  using namespace fma_detail;
  const int32_t ea = ExponentField(a) - 1023, eb = ExponentField(b) - 1023;
  const int32_t ec = ExponentField(c) - 1023;
  const bool cInRange = c == 0.0 || (ec >= -900 && ec <= 900);
  if (ea < -400 || ea > 400 || eb < -400 || eb > 400 || !cInRange) return std::fma(a, b, c);
  double uh, ul, th, tl;
  TwoProduct(a, b, &uh, &ul);   // uh + ul = a * b
  TwoSum(c, uh, &th, &tl);      // th + tl = c + uh
  const double v = AddRoundToOdd(tl, ul);
  return th + v;
}

inline double FusedMultiplyAdd(double a, double b, double c) {
#if defined(__wasm__)
  return EmulatedFma(a, b, c);
#else
  return std::fma(a, b, c);
#endif
}

// The float form rounds once to float, as fmaf does: widening to the double
// form and narrowing after would round twice. No target needs it faster.
inline float FusedMultiplyAdd(float a, float b, float c) { return std::fma(a, b, c); }

}  // namespace findrect

#endif
