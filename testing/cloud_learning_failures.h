#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "kit/cloud/rpc/cloud_learning_error.h"

namespace quillix::testing {

// `run` fails with `remote` carrying `code`.
inline void expectRemote(const std::function<void()>& run, const std::string& code) {
  try {
    run();
    ADD_FAILURE() << "no failure, expected remote " << code;
  } catch (const CloudLearningRemoteFailure& failure) {
    EXPECT_EQ(failure.code(), code);
  } catch (const CloudLearningHttpFailure& failure) {
    ADD_FAILURE() << "http " << failure.status() << ", expected remote " << code;
  }
}

// `run` fails with `http` carrying `status`.
inline void expectHttp(const std::function<void()>& run, std::int64_t status) {
  try {
    run();
    ADD_FAILURE() << "no failure, expected http " << status;
  } catch (const CloudLearningHttpFailure& failure) {
    EXPECT_EQ(failure.status(), status);
  } catch (const CloudLearningRemoteFailure& failure) {
    ADD_FAILURE() << "remote " << failure.code() << ", expected http " << status;
  }
}

}  // namespace quillix::testing
