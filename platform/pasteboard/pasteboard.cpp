#include "platform/pasteboard/pasteboard.h"

#include <algorithm>
#include <mutex>

#include "platform/pasteboard/in_memory_pasteboard.h"

namespace quillix::pasteboard {
namespace {

std::mutex installed;
std::shared_ptr<Pasteboard>& current() {
  static std::shared_ptr<Pasteboard> pasteboard = std::make_shared<InMemoryPasteboard>();
  return pasteboard;
}

}  // namespace

bool Pasteboard::hasPlainText() const {
  const std::vector<std::string> present = types();
  return std::find(present.begin(), present.end(), plainTextType) != present.end();
}

std::shared_ptr<Pasteboard> general() {
  std::lock_guard guard(installed);
  return current();
}

void install(std::shared_ptr<Pasteboard> pasteboard) {
  std::lock_guard guard(installed);
  current() = std::move(pasteboard);
}

}  // namespace quillix::pasteboard
