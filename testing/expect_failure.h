#pragma once

#include <gtest/gtest.h>

#include "platform/failure.h"

// Expects `statement` to throw Failure<decltype(expected)> carrying `expected`.
#define EXPECT_FAILURE(statement, expected)                                     \
  do {                                                                          \
    try {                                                                       \
      statement;                                                                \
      ADD_FAILURE() << "no failure thrown by " #statement;                      \
    } catch (const ::quillix::Failure<decltype(expected)>& failure) {           \
      EXPECT_EQ(failure.error(), (expected)) << "from " #statement;             \
    }                                                                           \
  } while (false)
