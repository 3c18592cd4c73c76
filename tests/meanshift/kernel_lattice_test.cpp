// SPDX-License-Identifier: Apache-2.0
// Kernel and lattice definition, lookup tables and the readiness check.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "meanshift/mean_shift.h"

namespace findrect {
namespace {

// The spatial subspace is uniform with two dimensions in every use; only the range part and the
// widths vary. The arrays end with this function, and the tests read the values back from the
// object's own vectors.
void SetTwoSubspaces(MeanShift& ms, int32_t rangeType, float sigmaS, float sigmaR,
                     int32_t rangeDims = 3) {
  const int32_t types[2] = {KernelUniform, rangeType};
  const float widths[2] = {sigmaS, sigmaR};
  const int32_t dims[2] = {2, rangeDims};
  ms.SetKernel(types, widths, dims, 2);
}

TEST(KernelTest, TwoUniformSubspacesNeedNoTables) {
  MeanShift ms;
  SetTwoSubspaces(ms, KernelUniform, 1.0f, 1.0f);
  EXPECT_EQ(ms.errorState, 0);
  EXPECT_TRUE(ms.kernelReady);
  EXPECT_TRUE(ms.allUniform);
  // Uniform subspaces keep an empty table, so that table i still belongs to subspace i.
  ASSERT_EQ(ms.kernelTables.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(ms.kernelTables[i].empty());
    EXPECT_EQ(ms.supportLimits[i], 1.0f);
    EXPECT_EQ(ms.tableSteps[i], 1.0);
  }
  // One entry for each dimension of a point: 2 spatial and 3 range.
  EXPECT_EQ(ms.distanceScratch.size(), 5u);
}

TEST(KernelTest, GaussianTableAndItsReading) {
  MeanShift ms;
  SetTwoSubspaces(ms, KernelGaussian, 7.0f, 6.5f);
  ASSERT_TRUE(ms.kernelReady);
  EXPECT_FALSE(ms.allUniform);
  const std::vector<double>& table = ms.kernelTables[1];
  // Seventeen entries bound 16 intervals. The table holds exp(-u / 2) for squared distances u from
  // 0 to 8.41 = 2.9 squared, so the last entry is exp(-4.205) = 0.0149. The bandwidths 7 and 6.5
  // play no part in it.
  ASSERT_EQ(table.size(), 17u);
  EXPECT_EQ(table[0], 1.0);
  EXPECT_NEAR(table[16], 0.0149208, 1e-7);
  EXPECT_EQ(ms.supportLimits[1], 8.41f);
  // 8.41 / 16 = 0.525625. A reading at 1.0 lies 1.9025 steps in, so it takes 0.0975 of entry 1
  // (0.7689) and 0.9025 of entry 2 (0.5912), which gives 0.6085.
  EXPECT_EQ(ms.tableSteps[1], 0.525625);
  // u = 1 falls between entries 1 and 2: the interpolation, not exp(-0.5).
  EXPECT_NEAR(ms.TableWeight(1, 1.0), 0.608512, 1e-6);
  EXPECT_NEAR(ms.TableWeight(1, 0.0), 1.0, 1e-15);
  EXPECT_NEAR(ms.TableWeight(1, 2 * 0.525625), table[2], 1e-15);
}

// The record has to be in place before SetKernel, which builds the tables. Its subspace number
// counts from 1, so 2 fills table 1. Two intervals need three values, and 2.0 / 2 gives a step of
// 1; a reading at 1.5 is halfway between 0.5 and 0.
TEST(KernelTest, TabulatedSubspaceReadsItsRecord) {
  MeanShift ms;
  auto record = std::make_unique<CustomKernel>();
  record->values = {1.0, 0.5, 0.0};
  record->limit = 2.0;
  record->sampleCount = 2;
  record->subspace = 2;
  ms.customKernels = std::move(record);
  SetTwoSubspaces(ms, KernelTabulated, 7.0f, 6.5f);
  ASSERT_TRUE(ms.kernelReady);
  // The cursor points into the record that customKernels owns, so it is valid only as long as that
  // record lives.
  EXPECT_EQ(ms.customCursor, ms.customKernels.get());
  EXPECT_EQ(ms.kernelTables[1], (std::vector<double>{1.0, 0.5, 0.0}));
  EXPECT_EQ(ms.supportLimits[1], 2.0f);
  EXPECT_EQ(ms.tableSteps[1], 1.0);
  EXPECT_DOUBLE_EQ(ms.TableWeight(1, 1.5), 0.25);
}

// The statement runs in a child process, since SetKernel ends the program instead of setting
// errorState. The pattern is matched against stderr, and the subspace in the message counts from
// 1.
TEST(KernelDeathTest, TabulatedSubspaceWithoutRecordEndsTheProcess) {
  EXPECT_EXIT(
      {
        MeanShift ms;
        SetTwoSubspaces(ms, KernelTabulated, 7.0f, 6.5f);
      },
      ::testing::ExitedWithCode(1),
      "\ngenerateLookupTable Fatal Error: User defined kernel for subspace 2 undefined\\.\n\n"
      "Aborting Program\\.\n\n");
}

TEST(KernelTest, CountOfZeroOrLessAllocatesNothing) {
  for (int32_t count : {0, -1}) {
    MeanShift ms;
    // A good kernel comes first, so the empty vectors below show that a refused count drops the
    // old kernel's data. The null arrays show that the count is tested before anything is read.
    SetTwoSubspaces(ms, KernelUniform, 1.0f, 1.0f);
    ms.SetKernel(nullptr, nullptr, nullptr, count);
    EXPECT_EQ(ms.errorState, 1) << count;
    EXPECT_EQ(ms.subspaceCount, count);
    EXPECT_TRUE(ms.bandwidths.empty());
    EXPECT_TRUE(ms.kernelTables.empty());
  }
}

// The first subspace is good and the second is not, so index 0 holds copied values while no table
// exists: tables are built only once the whole copy has succeeded.
TEST(KernelTest, BadSubspaceStopsTheCopy) {
  struct Case {
    const char* name;
    int32_t types[2];
    float widths[2];
    int32_t dims[2];
  };
  const Case cases[] = {
      {"zero range bandwidth", {KernelUniform, KernelGaussian}, {7.0f, 0.0f}, {2, 3}},
      {"negative range bandwidth", {KernelUniform, KernelUniform}, {7.0f, -1.0f}, {2, 3}},
      {"NaN range bandwidth", {KernelUniform, KernelUniform}, {7.0f, std::nanf("")}, {2, 3}},
      {"zero range dimension", {KernelUniform, KernelUniform}, {7.0f, 6.5f}, {2, 0}},
  };
  for (const Case& c : cases) {
    MeanShift ms;
    ms.SetKernel(c.types, c.widths, c.dims, 2);
    EXPECT_EQ(ms.errorState, 1) << c.name;
    EXPECT_FALSE(ms.kernelReady) << c.name;
    EXPECT_EQ(ms.subspaceCount, 2) << c.name;
    EXPECT_EQ(ms.bandwidths[0], 7.0f) << c.name;
    EXPECT_EQ(ms.subspaceDims[0], 2) << c.name;
    EXPECT_TRUE(ms.kernelTables.empty()) << c.name;
  }
}

// An unknown type is noticed only while the tables are being built, later than a bad width or
// dimension. The Gaussian table is therefore complete although the kernel as a whole is refused.
TEST(KernelTest, UnknownTypeStillBuildsTheOtherTables) {
  MeanShift ms;
  const int32_t types[2] = {KernelGaussian, 7};
  const float widths[2] = {7.0f, 6.5f};
  const int32_t dims[2] = {2, 3};
  ms.SetKernel(types, widths, dims, 2);
  EXPECT_EQ(ms.errorState, 1);
  EXPECT_FALSE(ms.kernelReady);
  EXPECT_EQ(ms.kernelTables[0].size(), 17u);
  EXPECT_TRUE(ms.kernelTables[1].empty());
}

TEST(LatticeTest, CopiesTheValuesAndMakesTheSuppressionMap) {
  MeanShift ms;
  const std::vector<float> values = {1, 2, 3, 4, 5, 6};
  // Set by hand to stand for a finished run; a new lattice has to clear it, because outputs of the
  // old one no longer apply.
  ms.outputsReady = true;
  ms.SetLattice(values.data(), 2, 3, 1);
  EXPECT_EQ(ms.errorState, 0);
  EXPECT_TRUE(ms.latticeReady);
  EXPECT_FALSE(ms.outputsReady);
  EXPECT_EQ(ms.latticeSize, 6);
  EXPECT_EQ(ms.rangeData, values);
  EXPECT_EQ(ms.pointSuppression, std::vector<float>(6, 0.0f));

  // A second lattice replaces the first and clears the outputs flag again.
  const std::vector<float> other = {9, 8, 7, 6, 5, 4, 3, 2};
  ms.outputsReady = true;
  // One row of four points with two values each, so all 8 floats are read, where the first lattice
  // had 6 points of one value.
  ms.SetLattice(other.data(), 1, 4, 2);
  EXPECT_TRUE(ms.latticeReady);
  EXPECT_FALSE(ms.outputsReady);
  EXPECT_EQ(ms.latticeHeight, 1);
  EXPECT_EQ(ms.latticeWidth, 4);
  EXPECT_EQ(ms.rangeDims, 2);
  EXPECT_EQ(ms.rangeData, other);
}

TEST(LatticeTest, RejectsSizesItCannotHold) {
  struct Case {
    int32_t height, width, dims;
    int32_t storedHeight, storedWidth, storedDims;
  };
  // Stored values: each is kept up to the first one refused.
  const Case cases[] = {
      {0, 3, 1, 0, 0, 0},
      {2, -1, 1, 2, -1, 0},
      {2, 3, 0, 2, 3, 0},
      // 2^32 points do not fit the 32-bit point count: refused, not wrapped.
      {65536, 65536, 3, 65536, 65536, 3},
  };
  // A single float stands behind the pointer, so the sizes have to be refused before any copying;
  // reading even a second value would run past it.
  const float one = 1.0f;
  for (const Case& c : cases) {
    MeanShift ms;
    ms.SetLattice(&one, c.height, c.width, c.dims);
    EXPECT_EQ(ms.errorState, 1) << c.height << "x" << c.width;
    EXPECT_FALSE(ms.latticeReady);
    EXPECT_TRUE(ms.rangeData.empty());
    EXPECT_EQ(ms.latticeHeight, c.storedHeight);
    EXPECT_EQ(ms.latticeWidth, c.storedWidth);
    EXPECT_EQ(ms.rangeDims, c.storedDims);
  }
}

// Later valid calls do not clear errorState. The data is still copied, but the ready flags stay
// false and the suppression map is not made, so filled rangeData alone does not mean the lattice
// is usable.
TEST(LatticeTest, EarlierErrorBlocksReadinessForGood) {
  MeanShift ms;
  ms.SetKernel(nullptr, nullptr, nullptr, 0);
  ASSERT_EQ(ms.errorState, 1);
  SetTwoSubspaces(ms, KernelUniform, 7.0f, 6.5f, 1);
  EXPECT_FALSE(ms.kernelReady);
  const std::vector<float> values = {1, 2};
  ms.SetLattice(values.data(), 1, 2, 1);
  EXPECT_EQ(ms.rangeData, values);
  EXPECT_FALSE(ms.latticeReady);
  EXPECT_TRUE(ms.pointSuppression.empty());
}

TEST(CheckReadyTest, DimensionsMustMatchTheLattice) {
  const std::vector<float> values(4 * 3, 0.0f);
  struct Case {
    const char* name;
    int32_t dims[2];
    bool setKernel;
    bool setLattice;
    int32_t expectedError;
  };
  const Case cases[] = {
      {"matching", {2, 3}, true, true, 0},
      {"range of two for three values", {2, 2}, true, true, 1},
      // Adds up to 5, but a spatial part of one would push the range tests
      // past the end of a point.
      {"spatial of one", {1, 4}, true, true, 1},
      {"no kernel", {2, 3}, false, true, 1},
      {"no lattice", {2, 3}, true, false, 1},
  };
  // Each case needs its own object, because an error left by one would make the next fail as well.
  for (const Case& c : cases) {
    MeanShift ms;
    if (c.setLattice) ms.SetLattice(values.data(), 2, 2, 3);
    if (c.setKernel) {
      const int32_t types[2] = {KernelUniform, KernelUniform};
      const float widths[2] = {7.0f, 6.5f};
      ms.SetKernel(types, widths, c.dims, 2);
    }
    // The argument is the total dimension of a point, 3 range values plus 2 coordinates. A
    // matching sum is not enough: {1, 4} also gives 5 and is refused.
    ms.CheckReady(3 + 2);
    EXPECT_EQ(ms.errorState, c.expectedError) << c.name;
  }
}

TEST(ReleaseTest, EachReleaseLeavesItsFlags) {
  MeanShift ms;
  SetTwoSubspaces(ms, KernelGaussian, 7.0f, 6.5f);
  const std::vector<float> values(6, 1.0f);
  ms.SetLattice(values.data(), 1, 2, 3);
  ms.ReleaseKernel();
  EXPECT_EQ(ms.subspaceCount, 0);
  EXPECT_TRUE(ms.bandwidths.empty());
  EXPECT_TRUE(ms.kernelTables.empty());
  // After ReleaseKernel this flag says nothing about whether widths or tables exist; subspaceCount
  // does drop to 0. ReleaseLattice, in contrast, clears its own flag.
  EXPECT_TRUE(ms.kernelReady);  // left as it was
  EXPECT_FALSE(ms.allUniform);
  ms.ReleaseLattice();
  EXPECT_FALSE(ms.latticeReady);
  EXPECT_EQ(ms.latticeSize, 0);
  EXPECT_EQ(ms.latticeWidth, 0);
  EXPECT_TRUE(ms.rangeData.empty());
  EXPECT_EQ(ms.pointSuppression.size(), 2u);  // not the lattice's to release
}

}  // namespace
}  // namespace findrect
