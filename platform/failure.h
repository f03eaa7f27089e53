#pragma once

#include <exception>

namespace quillix {

// The exception that carries one case of an error enumeration and nothing
// else: callers switch on `error()`, user interfaces map it to their texts.
template <typename Error>
class Failure : public std::exception {
 public:
  explicit Failure(Error error) noexcept : error_(error) {}
  Error error() const noexcept { return error_; }
  const char* what() const noexcept override { return "quillix failure"; }

 private:
  Error error_;
};

template <typename Error>
[[noreturn]] void fail(Error error) {
  throw Failure<Error>(error);
}

}  // namespace quillix
