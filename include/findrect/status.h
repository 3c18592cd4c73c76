// SPDX-License-Identifier: Apache-2.0
// The one error type of the public API. Every entry point that can refuse
// returns a Status; out-parameters are written only when it is ok.
#ifndef FINDRECT_STATUS_H
#define FINDRECT_STATUS_H

#include <cstdint>
#include <string>
#include <utility>

namespace findrect {

enum class StatusCode : int32_t {
  kOk = 0,
  kInvalidArgument,  // the caller broke a documented rule; the message names it
  kOutOfMemory,      // working memory could not be allocated
  kReadFailed,       // a RowSource's reader gave no row (its own Status is returned as it is)
  kInternal,         // a fault of the library itself
};

// A code and, unless ok, the reason in the API's own words: one line, no
// trailing period, naming the argument and the rule it broke, for example
// "aspect ratio \"0:9\": each side must be 1 to 10000". Doors show the message
// as it is (a CLI line, an exception's message) and add no rule of their own.
class [[nodiscard]] Status {
 public:
  Status() = default;  // ok
  Status(StatusCode code, std::string message) : code_(code), message_(std::move(message)) {}
  static Status Ok() { return Status(); }

  bool ok() const { return code_ == StatusCode::kOk; }
  StatusCode code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  StatusCode code_ = StatusCode::kOk;
  std::string message_;
};

}  // namespace findrect

#endif  // FINDRECT_STATUS_H
