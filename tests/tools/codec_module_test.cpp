// SPDX-License-Identifier: Apache-2.0
// The codec module loader: a module of this build is opened and its table
// handed over; a missing file, a shared object that is no module and a
// module of another build are refused in words that name the file.
#include <gtest/gtest.h>

#include <string>

#include "codec_module.h"

namespace findrect {
namespace {

using imageio::OpenCodecModuleFile;

std::string Fixture(const char* name) { return std::string(FINDRECT_FIXTURE_DIR) + "/" + name + ".so"; }

TEST(CodecModuleTest, OpensAModuleOfThisBuild) {
  std::string error;
  const void* calls = OpenCodecModuleFile(Fixture("fixture-current"), "fixture", &error);
  ASSERT_NE(calls, nullptr) << error;
  EXPECT_EQ(*static_cast<const int*>(calls), 42);
}

TEST(CodecModuleTest, RefusesWhatIsNotTheModuleAskedFor) {
  const struct {
    std::string path;
    const char* name;
    const char* reason;
  } cases[] = {
      {Fixture("no-such-module"), "fixture", "cannot load the fixture module "},
      {Fixture("fixture-no-entry"), "fixture", "is not a findrect codec module"},
      {Fixture("fixture-other-build"), "fixture", "is from another build of findrect (0.0.0-other)"},
      {Fixture("fixture-current"), "heif", "is the fixture module"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(OpenCodecModuleFile(c.path, c.name, &error), nullptr) << c.path;
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace findrect
