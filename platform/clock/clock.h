#pragma once

#include <cstdint>
#include <string>

namespace quillix {

// Time as the system sees it. Code that checks validity takes `now` as an
// argument; code that reads the clock itself takes a `const Clock&` so tests
// can hand it a fixed one.
class Clock {
 public:
  virtual ~Clock() = default;
  // Wall clock, Unix seconds.
  virtual std::uint64_t now() const;
  // Wall clock, fractional Unix seconds, for records that want more than seconds.
  virtual double wallTime() const;
  // Seconds since boot on the monotonic clock.
  virtual double uptime() const;
  // Text that names the current boot; it changes at every restart.
  virtual std::string bootSession() const;

  static const Clock& system();
};

}  // namespace quillix
