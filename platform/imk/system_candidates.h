#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillix::imk {

// The system's own candidate list, one per process, which a controller
// falls back to when it cannot place its own panel at the caret.
class SystemCandidates {
 public:
  enum class Location { belowText = 2 };

  virtual ~SystemCandidates() = default;

  virtual void setSelectionKeys(std::vector<std::int64_t> keyCodes) = 0;
  // Reads the texts to list again from the controller that shows it.
  virtual void update(std::vector<std::string> candidates) = 0;
  virtual void show(Location location) = 0;
  virtual void hide() = 0;
  virtual bool visible() const = 0;
  // The identifier of a listed text; none when it is not listed.
  virtual std::optional<std::int64_t> identifierOf(const std::string& text) const = 0;
  virtual void selectCandidate(std::int64_t identifier) = 0;

  // What the user picked in the list; the host sets it to the controller.
  std::function<void(const std::string&)> selected;
};

}  // namespace quillix::imk
