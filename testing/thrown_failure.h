#pragma once

#include <functional>
#include <ostream>
#include <typeindex>
#include <typeinfo>

#include "platform/failure.h"

namespace quillix::testing {

// Which case of which error enumeration a call failed with, so that one
// table can expect failures of several enumerations (or none).
struct ThrownFailure {
  std::type_index type = typeid(void);
  int value = -1;

  template <typename Error>
  static ThrownFailure of(Error error) {
    return {typeid(Error), static_cast<int>(error)};
  }
  friend bool operator==(const ThrownFailure&, const ThrownFailure&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ThrownFailure& failure) {
    if (failure.type == typeid(void)) return out << "no failure";
    return out << failure.type.name() << " case " << failure.value;
  }
};

inline const ThrownFailure kNoFailure{};

// The Failure<Error> of one of `Errors` that `run` throws; kNoFailure when it
// returns. Any other exception passes through.
template <typename Error, typename... Errors>
ThrownFailure thrownFailure(const std::function<void()>& run) {
  try {
    if constexpr (sizeof...(Errors) == 0) {
      run();
      return kNoFailure;
    } else {
      return thrownFailure<Errors...>(run);
    }
  } catch (const Failure<Error>& failure) {
    return ThrownFailure::of(failure.error());
  }
}

}  // namespace quillix::testing
