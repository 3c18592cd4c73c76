// SPDX-License-Identifier: Apache-2.0
// imageio's answers as the flag and message the tests check.
#ifndef FINDRECT_TESTS_TOOLS_STATUS_FLAG_H
#define FINDRECT_TESTS_TOOLS_STATUS_FLAG_H

#include <string>

#include <gtest/gtest.h>

#include "findrect/status.h"

namespace findrect {

// status.ok(), with its message in *error. The tests hand imageio small
// pictures in memory, so a failure is always one of the data, never of
// memory: any other code is a fault.
inline bool Ok(const Status& status, std::string* error) {
  *error = status.message();
  if (!status.ok()) {
    EXPECT_EQ(status.code(), StatusCode::kInvalidArgument) << status.message();
  }
  return status.ok();
}

}  // namespace findrect

#endif  // FINDRECT_TESTS_TOOLS_STATUS_FLAG_H
