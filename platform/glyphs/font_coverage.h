#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillix::glyphs {

// Which scalars a font can draw, counting every font of its fallback chain:
// the configured fonts that best match the family and size, for no
// particular language, each kept only when it adds coverage. The chain is
// resolved once, when the object is made; afterwards any thread may ask.
class FontCoverage {
 public:
  FontCoverage(std::string family, double pointSize);
  ~FontCoverage();
  FontCoverage(const FontCoverage&) = delete;
  FontCoverage& operator=(const FontCoverage&) = delete;

  // Some font of the chain has a glyph for `scalar`.
  bool covers(char32_t scalar) const;

  // The family names of the chain, best match first.
  const std::vector<std::string>& chain() const { return families_; }
  // How many scalars the fonts have been asked about so far.
  std::uint64_t lookups() const { return lookups_.load(std::memory_order_relaxed); }

 private:
  struct CharacterSets;

  std::vector<std::string> families_;
  std::unique_ptr<CharacterSets> sets_;
  mutable std::atomic<std::uint64_t> lookups_{0};
};

}  // namespace quillix::glyphs
