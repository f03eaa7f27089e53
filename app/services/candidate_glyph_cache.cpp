#include "app/services/candidate_glyph_cache.h"

#include "platform/crypto/sha256.h"
#include "platform/encoding/hex.h"

namespace quillix {

std::string CandidateGlyphCache::keyOf(std::string_view text) { return encoding::hex(crypto::sha256(viewOf(text))); }

bool CandidateGlyphCache::supports(std::string_view text) {
  std::string key = keyOf(text);
  {
    std::lock_guard lock(mutex_);
    if (auto found = answers_.find(key); found != answers_.end()) {
      order_.splice(order_.begin(), order_, found->second.used);
      return found->second.supported;
    }
  }
  bool supported = check_(text);
  std::lock_guard lock(mutex_);
  if (auto found = answers_.find(key); found != answers_.end()) {
    found->second.supported = supported;
    return supported;
  }
  order_.push_front(key);
  answers_.emplace(std::move(key), Answer{supported, order_.begin()});
  while (answers_.size() > limit_) {
    answers_.erase(order_.back());
    order_.pop_back();
  }
  return supported;
}

void CandidateGlyphCache::clear() {
  std::lock_guard lock(mutex_);
  answers_.clear();
  order_.clear();
}

}  // namespace quillix
