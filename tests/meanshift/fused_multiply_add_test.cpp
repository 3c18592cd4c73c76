// SPDX-License-Identifier: Apache-2.0
// EmulatedFma against the C library's std::fma, bit for bit: random operands
// over the whole fast range, the shapes the core feeds it, cancellations,
// exact and nearly exact halfway cases, boundaries at powers of two, and the
// operands that fall back. Natively std::fma is the processor's instruction
// or glibc's; in the WebAssembly build (scripts/wasm test) it is musl's
// integer emulation: two independent references.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "meanshift/fused_multiply_add.h"

namespace findrect {
namespace {

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A double with a random sign, 52 random fraction bits and an unbiased
  // exponent in [lo, hi].
  double Double(int lo, int hi) {
    const uint64_t r = Next();
    const int e = lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1));
    const uint64_t bits = (r & 0x800FFFFFFFFFFFFFull) | (static_cast<uint64_t>(e + 1023) << 52);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // A double with only `bits` significant bits, so products of two stay exact.
  double Short(int bits, int lo, int hi) {
    const double v = Double(lo, hi);
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    u &= ~((uint64_t{1} << (52 - (bits - 1))) - 1);
    double s;
    std::memcpy(&s, &u, sizeof s);
    return s;
  }

 private:
  uint64_t state_;
};

uint64_t Bits(double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

std::string Show(double a, double b, double c) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "fma(%a, %a, %a)", a, b, c);
  return buf;
}

// Counts mismatches and reports the first few.
struct Checker {
  int64_t checked = 0;
  int64_t wrong = 0;
  void operator()(double a, double b, double c) {
    ++checked;
    const double want = std::fma(a, b, c);
    const double got = EmulatedFma(a, b, c);
    const bool same = Bits(got) == Bits(want) || (std::isnan(got) && std::isnan(want));
    if (!same && ++wrong <= 5)
      ADD_FAILURE() << Show(a, b, c) << ": emulated " << std::hexfloat << got << ", std::fma " << want;
  }
};

constexpr int kPerFamily = 1 << 20;

TEST(EmulatedFma, MatchesStdFmaOnRandomOperands) {
  Rng rng(0xF3A0001);
  Checker check;
  for (int i = 0; i < kPerFamily; ++i) {
    // Anywhere in the fast range, and in the range the core's values live.
    check(rng.Double(-400, 400), rng.Double(-400, 400), rng.Double(-900, 900));
    check(rng.Double(-30, 30), rng.Double(-30, 30), rng.Double(-60, 60));
    // c close in size to the product: partial cancellation.
    const double a = rng.Double(-20, 20), b = rng.Double(-20, 20);
    const int e = std::ilogb(a * b);
    check(a, b, rng.Double(e - 3, e + 3));
  }
  EXPECT_EQ(check.wrong, 0) << "of " << check.checked;
}

TEST(EmulatedFma, MatchesStdFmaWhenTheSumCancels) {
  Rng rng(0xF3A0002);
  Checker check;
  for (int i = 0; i < kPerFamily; ++i) {
    const double a = rng.Double(-300, 300), b = rng.Double(-300, 300);
    const double p = a * b;
    // c = -p and its neighbours: the result is the product's rounding error.
    const int steps = static_cast<int>(rng.Next() % 7) - 3;
    double c = -p;
    for (int s = 0; s < std::abs(steps); ++s) c = std::nextafter(c, steps > 0 ? 1e308 : -1e308);
    check(a, b, c);
    // The classic squares-difference shape of the pair sums.
    check(a, a, -(a * a));
  }
  EXPECT_EQ(check.wrong, 0) << "of " << check.checked;
}

// a * b exact (27-bit factors), placed at exactly half a unit of c, or a hair
// past it either way: round-half-even and the sticky part both decide.
TEST(EmulatedFma, MatchesStdFmaOnHalfwayCases) {
  Rng rng(0xF3A0003);
  Checker check;
  for (int i = 0; i < kPerFamily; ++i) {
    const double c = rng.Double(-200, 200);
    const int ulpExponent = std::ilogb(c) - 52;
    // m + 1/2 units of c, m below 2^20, as an exact product of two short factors.
    const double m = static_cast<double>(rng.Next() % (1u << 20)) + 0.5;
    const int shift = static_cast<int>(rng.Next() % 40) - 20;
    const double a = std::ldexp(m, shift), b = std::ldexp(1.0, ulpExponent - shift);
    check(a, b, c);
    check(-a, b, c);
    // The same tie broken by a last bit of the product: (1 +- 2^-52) factors.
    check(a, std::ldexp(1.0 + std::ldexp(1.0, -52), ulpExponent - shift), c);
    check(a, std::ldexp(1.0 - std::ldexp(1.0, -53), ulpExponent - shift), c);
    // Short random factors whose exact product has bits at and below the tie.
    check(rng.Short(27, -10, 10), rng.Short(27, -10, 10), rng.Double(-5, 25));
  }
  EXPECT_EQ(check.wrong, 0) << "of " << check.checked;
}

// Where rounding the low parts to nearest before the last addition would
// round twice: c + a * b lands on a tie of c's last place only before the
// product's tiny rounding error is added. (1 + 2^-52)(1 - 2^-53) is a hair
// under 1 + 2^-53, so its rounded product is 1 and its error is positive
// and just under half a unit of that 1; (1 + 2^-52)(1 - 2^-52) = 1 - 2^-104
// gives the same with a negative error.
TEST(EmulatedFma, MatchesStdFmaWhereRoundingTwiceWouldDiffer) {
  Rng rng(0xF3A0005);
  Checker check;
  const double up = 1.0 + std::ldexp(1.0, -52);
  for (int i = 0; i < kPerFamily / 4; ++i) {
    const double c = rng.Double(-300, 300);
    const int half = std::ilogb(c) - 53;  // 2^half is half a unit of c's last place
    const int q = static_cast<int>(rng.Next() % 60) - 30;
    for (double down : {1.0 - std::ldexp(1.0, -53), 1.0 - std::ldexp(1.0, -52)}) {
      const double a = std::ldexp(up, half - q), b = std::ldexp(down, q);
      check(a, b, c);
      check(-a, b, c);
      check(a, b, std::nextafter(c, 1e308));
      check(-a, b, std::nextafter(c, 1e308));
    }
  }
  EXPECT_EQ(check.wrong, 0) << "of " << check.checked;
}

TEST(EmulatedFma, MatchesStdFmaAtPowersOfTwo) {
  Rng rng(0xF3A0004);
  Checker check;
  for (int i = 0; i < kPerFamily / 4; ++i) {
    const int e = static_cast<int>(rng.Next() % 400) - 200;
    const double p = std::ldexp(1.0, e);
    // Results just below, at and above a power of two, from both sides.
    for (double c : {p, -p, std::nextafter(p, 0.0), std::nextafter(p, 1e308)}) {
      const double tiny = rng.Double(e - 60, e - 50);
      check(tiny, 1.0 + std::ldexp(1.0, -52), c);
      check(tiny, -1.0, c);
      check(std::ldexp(1.0, e - 53), rng.Double(-1, 0), c);
    }
  }
  EXPECT_EQ(check.wrong, 0) << "of " << check.checked;
}

TEST(EmulatedFma, FallsBackOutsideItsRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double sub = std::numeric_limits<double>::denorm_min() * 12345;
  const double big = std::ldexp(1.0, 900), small = std::ldexp(1.0, -600);
  Checker check;
  const double values[] = {0.0, -0.0, 1.5, -3.25, inf, -inf, nan, sub, -sub, big, -big, small, 1e308, 2.0e-308};
  for (double a : values)
    for (double b : values)
      for (double c : values) check(a, b, c);
  // Signed zeros of exact cancellation, inside the fast range.
  check(1.5, 2.0, -3.0);
  check(-1.5, 2.0, 3.0);
  EXPECT_EQ(check.wrong, 0) << "of " << check.checked;
}

}  // namespace
}  // namespace findrect
