#include "kit/lexicon/nine_key/nine_key_choice_memory.h"

#include <algorithm>
#include <cmath>

#include "kit/learning/input_data_error.h"
#include "kit/lexicon/context/sentence_context_window.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "kit/lexicon/text_characters.h"
#include "platform/failure.h"
#include "platform/text/text_error.h"
#include "platform/text/unicode.h"

namespace quillix {
namespace {

constexpr std::size_t protectedLatest = 1024;
constexpr std::int64_t mostCount = 1000;
constexpr std::int64_t correctionLead = 3;
constexpr int correctionStrength = 3;
constexpr std::size_t shortContext = 5;
constexpr std::size_t sharedTailCap = 6;

std::string normalisedReading(std::string_view reading) {
  std::string out;
  try {
    out = text::lowercased(reading);
  } catch (const Failure<text::TextError>&) {
    out = std::string(reading);  // refused by the entry rules
  }
  std::erase_if(out, [](char c) { return c == ' ' || c == '\''; });
  return out;
}

// How many trailing characters two texts share.
std::size_t sharedTail(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::size_t shared = 0;
  while (shared < a.size() && shared < b.size() && a[a.size() - 1 - shared] == b[b.size() - 1 - shared]) ++shared;
  return shared;
}

// min(count + step, 1000), without overflow for counts that no rule checked yet.
std::int64_t raised(std::int64_t count, std::int64_t step) { return count >= mostCount - step ? mostCount : count + step; }

bool sameChoice(const NineKeyChoiceMemory::Entry& entry, std::string_view code, std::string_view reading,
                std::string_view text, std::string_view context) {
  return entry.code == code && entry.reading == reading && entry.text == text && entry.context == context;
}

}  // namespace

NineKeyChoiceMemory::NineKeyChoiceMemory(int version, std::vector<Entry> entries) : version_(version) {
  adopt(std::move(entries));
}

void NineKeyChoiceMemory::setEntries(std::vector<Entry> entries) { adopt(std::move(entries)); }

void NineKeyChoiceMemory::adopt(std::vector<Entry> entries) {
  entries_ = std::move(entries);
  byCode_.clear();
  for (const Entry& entry : entries_) byCode_[entry.code].push_back(entry);
}

void NineKeyChoiceMemory::record(std::string_view code, std::string_view reading, std::string_view text,
                                 std::string_view context, int strength) {
  if (strength < 1 || strength > correctionStrength) fail(InputDataError::invalidRecord);
  const std::string normalised = normalisedReading(reading);
  const std::string preference = SentenceContextWindow::preferenceContext(context);
  std::vector<Entry> changed = entries_;
  auto same = std::find_if(changed.begin(), changed.end(),
                           [&](const Entry& e) { return sameChoice(e, code, normalised, text, preference); });
  if (same != changed.end()) {
    Entry moved = std::move(*same);
    changed.erase(same);
    moved.count = raised(moved.count, strength);
    changed.push_back(std::move(moved));
  } else {
    if (changed.size() >= capacity) {
      // The latest choices stay; of the older ones the least counted, oldest first, goes.
      const auto older = changed.end() - static_cast<std::ptrdiff_t>(protectedLatest);
      changed.erase(std::min_element(changed.begin(), older,
                                     [](const Entry& a, const Entry& b) { return a.count < b.count; }));
    }
    changed.push_back({std::string(code), normalised, std::string(text), preference, strength});
  }
  validate(changed, currentVersion);
  version_ = currentVersion;
  adopt(std::move(changed));
}

void NineKeyChoiceMemory::recordCorrection(std::string_view code, std::string_view reading, std::string_view text,
                                           std::string_view context) {
  const std::string normalised = normalisedReading(reading);
  const std::string preference = SentenceContextWindow::preferenceContext(context);
  std::int64_t rival = 0;
  for (const Entry& entry : entries_) {
    if (entry.code == code && entry.reading == normalised && entry.context == preference) {
      rival = std::max(rival, entry.count);
    }
  }
  NineKeyChoiceMemory copy = *this;
  copy.record(code, reading, text, context, correctionStrength);
  std::vector<Entry> lifted = copy.entries_;
  for (Entry& entry : lifted) {
    if (sameChoice(entry, code, normalised, text, preference)) {
      entry.count = std::min(std::max(entry.count, raised(rival, correctionLead)), mostCount);
    }
  }
  validate(lifted, copy.version_);
  version_ = copy.version_;
  adopt(std::move(lifted));
}

double NineKeyChoiceMemory::boost(std::string_view code, std::string_view reading, std::string_view text,
                                  std::string_view context) const {
  const auto group = byCode_.find(code);
  if (group == byCode_.end()) return 0;
  const std::string normalised = normalisedReading(reading);
  std::vector<const Entry*> matching;
  for (const Entry& entry : group->second) {
    if (entry.reading == normalised && entry.text == text) matching.push_back(&entry);
  }
  if (matching.empty()) return 0;

  const std::string suffix = lastCharacters(charactersOf(context), SentenceContextWindow::keyLength);
  const std::string preference = SentenceContextWindow::preferenceContext(context);
  const std::vector<std::string> preferenceCharacters = charactersOf(preference);

  std::int64_t exact = 0;
  std::int64_t shortSuffix = 0;
  std::int64_t total = 0;
  double sharedBest = 0;
  for (const Entry* entry : matching) {
    if (entry->context == preference || entry->context == suffix) exact = std::max(exact, entry->count);
    const std::vector<std::string> entryCharacters = charactersOf(entry->context);
    if (!entryCharacters.empty() && entryCharacters.size() < shortContext &&
        sharedTail(entryCharacters, preferenceCharacters) == entryCharacters.size()) {
      shortSuffix = std::max(shortSuffix, entry->count);
    }
    if (entry->count >= 2) {
      const std::size_t shared =
          sharedTail(preferenceCharacters, charactersOf(SentenceContextWindow::preferenceContext(entry->context)));
      if (shared >= 2) {
        const double value = std::log1p(static_cast<double>(entry->count)) *
                             static_cast<double>(std::min(shared, sharedTailCap)) / 3.0;
        sharedBest = std::max(sharedBest, std::min(value, 4.0));
      }
    }
    total = std::min(total + std::clamp<std::int64_t>(entry->count, 0, mostCount), mostCount);
  }
  const double a = std::min(3.0 * std::log1p(static_cast<double>(exact)), 8.0);
  const double b = std::min(2.5 * std::log1p(static_cast<double>(shortSuffix)), 6.0);
  const double d = total >= 2 ? std::min(1.2 * std::log1p(static_cast<double>(total)), 4.0) : 0.0;
  return std::max({a, b, sharedBest, d});
}

void NineKeyChoiceMemory::reset(std::string_view text, std::string_view reading) {
  const std::optional<std::string> code = NineKeySpelling::encode(reading);
  if (!code) return;
  std::vector<Entry> kept = entries_;
  std::erase_if(kept, [&](const Entry& entry) { return entry.text == text && NineKeySpelling::encode(entry.reading) == code; });
  adopt(std::move(kept));
}

}  // namespace quillix
