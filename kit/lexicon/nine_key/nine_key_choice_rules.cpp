#include <algorithm>
#include <set>
#include <tuple>

#include "kit/learning/input_data_error.h"
#include "kit/lexicon/nine_key/nine_key_choice_memory.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "platform/failure.h"
#include "platform/text/unicode.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

constexpr std::size_t longestReading = 512;
constexpr std::size_t longestText = 256;
constexpr std::int64_t mostCount = 1000;

struct VersionRules {
  std::size_t entries;
  std::size_t longestCode;
  std::size_t longestContext;
  bool twoEdits;  // the reading's code may lie two keypad edits away, not one
};

VersionRules rulesOf(int version) {
  switch (version) {
    case 1: return {512, 24, 4, false};
    case 2: return {1024, 128, 12, false};
    case 3: return {1024, 128, 12, true};
    case 4: return {NineKeyChoiceMemory::capacity, 128, 12, true};
    default: return {0, 0, 0, false};
  }
}

// Characters never outnumber scalars, so a context of few scalars needs no
// segmentation.
bool holdsAtMost(std::string_view text, std::size_t characters) {
  const auto scalars = static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  return scalars <= characters || text::graphemeCount(text) <= characters;
}

bool holdsForbidden(std::string_view text) {
  return text.find_first_of(std::string_view("\x1F\n\r\0", 4)) != std::string_view::npos;
}

bool follows(const NineKeyChoiceMemory::Entry& entry, const VersionRules& rules) {
  if (!NineKeySpelling::isCode(entry.code) || entry.code.size() > rules.longestCode) return false;
  if (!text::isValidUtf8(entry.context) || !holdsAtMost(entry.context, rules.longestContext)) return false;
  if (entry.reading.size() > longestReading) return false;
  const std::optional<std::string> readingCode = NineKeySpelling::encode(entry.reading);
  if (!readingCode) return false;
  const bool related = rules.twoEdits ? NineKeySpelling::jointEditCost(entry.code, *readingCode).has_value()
                                      : NineKeySpelling::editCost(entry.code, *readingCode).has_value();
  if (!related) return false;
  if (entry.text.empty() || entry.text.size() > longestText || !text::isValidUtf8(entry.text) ||
      holdsForbidden(entry.text)) {
    return false;
  }
  return entry.count >= 1 && entry.count <= mostCount;
}

}  // namespace

std::size_t NineKeyChoiceMemory::entryLimit(int version) { return rulesOf(version).entries; }

void NineKeyChoiceMemory::validate(const std::vector<Entry>& entries, int version) {
  const VersionRules rules = rulesOf(version);
  if (rules.entries == 0 || entries.size() > rules.entries) fail(InputDataError::incompatibleSchema);
  std::set<std::tuple<std::string_view, std::string_view, std::string_view, std::string_view>> seen;
  for (const Entry& entry : entries) {
    if (!follows(entry, rules)) fail(InputDataError::invalidRecord);
    if (!seen.emplace(entry.code, entry.reading, entry.text, entry.context).second) fail(InputDataError::invalidRecord);
  }
}

void NineKeyChoiceMemory::validate() const { validate(entries_, version_); }

NineKeyChoiceMemory NineKeyChoiceMemory::migrated() const {
  validate();
  validate(entries_, currentVersion);
  return NineKeyChoiceMemory(currentVersion, entries_);
}

}  // namespace quillix
