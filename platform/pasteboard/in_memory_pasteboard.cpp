#include "platform/pasteboard/in_memory_pasteboard.h"

namespace quillix::pasteboard {

std::int64_t InMemoryPasteboard::changeCount() const {
  std::lock_guard guard(lock_);
  return changeCount_;
}

std::vector<std::string> InMemoryPasteboard::types() const {
  std::lock_guard guard(lock_);
  std::vector<std::string> present;
  for (const auto& [type, data] : content_) present.push_back(type);
  return present;
}

std::optional<std::string> InMemoryPasteboard::plainText() const {
  std::lock_guard guard(lock_);
  const auto text = content_.find(plainTextType);
  if (text == content_.end()) return std::nullopt;
  return text->second;
}

bool InMemoryPasteboard::clearAndSet(const std::string& text) {
  copy({{plainTextType, text}});
  return true;
}

bool InMemoryPasteboard::concealed() const {
  const std::vector<std::string> present = types();
  std::lock_guard guard(lock_);
  return marksConcealed(present, [&](const std::string& type) { return content_.at(type); });
}

void InMemoryPasteboard::copy(std::map<std::string, std::string> content) {
  std::lock_guard guard(lock_);
  content_ = std::move(content);
  ++changeCount_;
}

void InMemoryPasteboard::copyText(const std::string& text, bool secret) {
  std::map<std::string, std::string> content{{plainTextType, text}};
  if (secret) content.emplace("x-kde-passwordManagerHint", "secret");
  copy(std::move(content));
}

void InMemoryPasteboard::clear() { copy({}); }

}  // namespace quillix::pasteboard
