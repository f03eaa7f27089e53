#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quillix::spell {

// The lower-case ASCII words one hunspell dictionary could accept, so that a
// guess no word can be is refused before hunspell is asked. The forms are
// every stem of the .dic and every form its prefixes and suffixes make of
// it, taken loosely: affix conditions and cross-product marks are ignored and
// case is folded, so they hold every word hunspell accepts, and more. An
// affix file that can make words in ways this does not follow (compounds of
// letter stems, input conversions or break points on letters, ignored
// characters, other flag types or flag aliases, affixes on affixes) rules
// nothing out.
class DictionaryWordForms {
 public:
  // Rules nothing out.
  DictionaryWordForms() = default;
  DictionaryWordForms(std::string_view affixText, std::string_view dictionaryText);

  // False only for lower-case ASCII letters that no form spells.
  bool mayAccept(std::string_view word) const;
  // False only for lower-case ASCII letters that no form begins with.
  bool mayBegin(std::string_view front) const;
  // How many of the word's first letters some form may begin with: every
  // longer front is ruled out. All of them when nothing is ruled out.
  std::size_t possibleFront(std::string_view word) const;
  // Whether any word is ruled out.
  bool narrows() const { return !slots_.empty(); }

 private:
  // The forms' fingerprints, open addressing over a power of two; 0 is a
  // free slot. Two forms sharing one only let a word through to hunspell.
  std::vector<std::uint32_t> slots_;
  // The same for every shorter front of a form, the empty one included.
  std::vector<std::uint32_t> frontSlots_;
};

}  // namespace quillix::spell
