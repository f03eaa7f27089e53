#include <string>
#include <string_view>

#include "filter/mainland_filter.h"
#include "learning/known_phrase.h"
#include "quillix/bridge.h"
#include "runtime/bridge_state.h"

namespace quillix::bridge {
namespace {

constexpr std::size_t shortestPhrase = 2;
constexpr std::size_t longestPhrase = 8;

bool continuationByte(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += continuationByte(static_cast<unsigned char>(c)) ? 0 : 1;
  return count;
}

// Every character is a three-byte sequence in the basic CJK block.
bool basicHanOnly(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); i += 3) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0xE0 || lead > 0xEF || i + 3 > text.size()) return false;
    // The first two bytes fix the code point up to its low six bits.
    const std::uint32_t high = ((lead & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6);
    if (high < 0x4E00 || (high | 0x3Fu) > 0x9FFF) return false;
  }
  return true;
}

std::string phraseListPath() {
  auto lock = holdGate();
  const auto& shared = state().shared_path;
  return shared.empty() ? std::string() : shared + "/essay.txt";
}

}  // namespace
}  // namespace quillix::bridge

extern "C" int qx_auto_phrase_status(const char* text) {
  // Only the folder is read under the lock; the search runs outside it.
  const std::string path = quillix::bridge::phraseListPath();
  if (path.empty()) return -1;
  const std::string_view phrase = text != nullptr ? text : "";
  if (phrase.empty()) return 0;
  const std::size_t characters = quillix::bridge::characterCount(phrase);
  if (characters < quillix::bridge::shortestPhrase || characters > quillix::bridge::longestPhrase) return 0;
  if (!quillix::bridge::basicHanOnly(phrase) || !quillix::mainland::candidate_allowed(phrase)) return 0;
  switch (quillix::known_phrase::lookup(path, phrase)) {
    case -1:
      return -1;
    case 1:
      return 1;
    default:
      return 2;
  }
}
