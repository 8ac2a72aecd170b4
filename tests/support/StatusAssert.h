// What gtest shows of a Status or Result: a failure with its code and text.
#pragma once

#include <gtest/gtest.h>

#include "core/Result.h"

namespace olvek::test {

// Passes on an Ok status; otherwise the failure's code and reason go into the gtest message, so a
// failed EXPECT_TRUE(Succeeded(...)) shows why.
inline ::testing::AssertionResult Succeeded(const Status& status) {
  if (status.Ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "failed with code " << status.Failure().code << ": " << status.Reason();
}

// The Result overloads reduce to the Status ones through AsStatus, so both kinds report alike.
template <typename T>
::testing::AssertionResult Succeeded(const Result<T>& result) {
  return Succeeded(result.AsStatus());
}

// Holds only when the status failed with exactly `code`; a success or a different code each fails
// with its own message naming the code expected.
inline ::testing::AssertionResult FailedWith(const Status& status, int code) {
  if (status.Ok()) return ::testing::AssertionFailure() << "succeeded, where code " << code << " was expected";
  if (status.Failure().code != code)
    return ::testing::AssertionFailure() << "failed with code " << status.Failure().code << " (" << status.Reason()
                                         << "), where code " << code << " was expected";
  return ::testing::AssertionSuccess();
}

template <typename T>
::testing::AssertionResult FailedWith(const Result<T>& result, int code) {
  return FailedWith(result.AsStatus(), code);
}

}  // namespace olvek::test
