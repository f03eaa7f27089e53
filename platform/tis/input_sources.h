#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillix::tis {

// One input source a bundle offers; its identifier may be unknown.
struct InputSource {
  std::optional<std::string> identifier;
};

// The system's registry of input sources, as the registration mode uses it.
// Statuses are 0 for success, else an error code of the backing.
class InputSources {
 public:
  virtual ~InputSources() = default;

  virtual std::int32_t registerBundle(const std::filesystem::path& bundle) = 0;
  // The sources of the bundle identifier, installed ones included, in the
  // system's order.
  virtual std::vector<InputSource> sourcesOf(const std::string& bundleIdentifier) = 0;
  virtual std::int32_t enable(const InputSource& source) = 0;
  // The identifier of the current keyboard input source; none when there is none.
  virtual std::optional<std::string> currentKeyboardSource() = 0;
};

}  // namespace quillix::tis
