#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillix {

// Answers of the glyph check by text, at most `limit` of them; the least
// recently used answer goes first. A text is keyed by the SHA-256 of its
// UTF-8 bytes in lower-case hexadecimal, so long texts make no long keys.
// Safe for concurrent use; two threads that miss the same text both compute
// it, outside the lock, and store equal answers.
class CandidateGlyphCache {
 public:
  using Check = std::function<bool(std::string_view)>;

  CandidateGlyphCache(Check check, std::size_t limit) : check_(std::move(check)), limit_(limit) {}

  bool supports(std::string_view text);
  void clear();

  static std::string keyOf(std::string_view text);

 private:
  using Order = std::list<std::string>;
  struct Answer {
    bool supported;
    Order::iterator used;
  };

  Check check_;
  std::size_t limit_;
  std::mutex mutex_;
  Order order_;  // most recently used first
  std::unordered_map<std::string, Answer> answers_;
};

}  // namespace quillix
