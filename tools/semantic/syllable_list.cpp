#include "syllable_list.h"

#include <algorithm>

#include "platform/failure.h"
#include "semantic_build_error.h"

namespace quillix::semantic {
namespace {

constexpr std::size_t fewestSyllables = 300;
constexpr std::size_t mostSyllables = 600;
constexpr std::size_t longestSyllable = 8;

bool isSyllable(std::string_view syllable) {
  return !syllable.empty() && syllable.size() <= longestSyllable &&
         std::all_of(syllable.begin(), syllable.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

std::string syllableList(std::span<const std::string_view> syllables) {
  if (syllables.size() < fewestSyllables || syllables.size() > mostSyllables) fail(SemanticBuildError::invalidSyllable);
  std::string list;
  for (std::string_view syllable : syllables) {
    if (!isSyllable(syllable)) fail(SemanticBuildError::invalidSyllable);
    list.append(syllable).push_back('\n');
  }
  return list;
}

}  // namespace quillix::semantic
