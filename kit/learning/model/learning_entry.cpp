#include "kit/learning/model/learning_entry.h"

#include <algorithm>

#include "kit/learning/input_data_error.h"
#include "kit/learning/text/canonical_text.h"
#include "platform/failure.h"
#include "platform/text/unicode.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

constexpr std::size_t maximumReadingBytes = 128;
constexpr std::size_t maximumTextBytes = 1024;
constexpr std::size_t maximumDeviceBytes = 128;

bool isReadingCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '\'';
}

bool isValidReading(std::string_view reading) {
  return !reading.empty() && reading.size() <= maximumReadingBytes &&
         std::all_of(reading.begin(), reading.end(), isReadingCharacter);
}

// The limit holds for the text as given, which the engine text carries, and
// for its composed form, which ids are keyed and compared by: composition
// can triple a text.
bool isValidText(std::string_view text) {
  return !text.empty() && text.size() <= maximumTextBytes && text::isValidUtf8(text) &&
         text.find_first_of(std::string_view("\x1F\t\n\r\0", 5)) == std::string_view::npos &&
         (text::isNfc(text) || text::nfc(text).size() <= maximumTextBytes);
}

bool isValidDevice(std::string_view device) {
  return !device.empty() && device.size() <= maximumDeviceBytes && text::isValidUtf8(device);
}

}  // namespace

LearningEntry LearningEntry::fresh(std::string_view reading, std::string_view text) {
  LearningEntry entry;
  // A reading that is no UTF-8 stays as it is, for validation to refuse.
  entry.reading = text::isValidUtf8(reading) ? text::lowercased(reading) : std::string(reading);
  entry.text = canonicalText(text);
  return entry;
}

std::string LearningEntry::idOf(std::string_view reading, std::string_view text) {
  std::string id;
  id.reserve(reading.size() + 1 + text.size());
  id.append(reading).push_back(idSeparator);
  id.append(text);
  return id;
}

bool LearningEntry::isValidWord(std::string_view reading, std::string_view text) {
  return isValidReading(reading) && isValidText(text);
}

bool LearningEntry::isValidId(std::string_view id) {
  auto separator = id.find(idSeparator);
  if (separator == std::string_view::npos) return false;
  // A second separator lands in the text, which refuses it.
  return isValidWord(id.substr(0, separator), id.substr(separator + 1));
}

void LearningEntry::validate() const {
  bool valid = isValidWord(reading, text) && counts.size() <= maximumDevices &&
               std::all_of(counts.begin(), counts.end(),
                           [](const auto& count) { return isValidDevice(count.first) && count.second <= maximumCount; }) &&
               pinVersion.device.size() <= maximumDeviceBytes && text::isValidUtf8(pinVersion.device);
  if (!valid) fail(InputDataError::invalidRecord);
}

LearningEntry LearningEntry::merging(const LearningEntry& other) const {
  validate();
  other.validate();
  if (!canonicallyEqual(id(), other.id())) fail(InputDataError::invalidRecord);
  return reconciled(other);
}

LearningEntry LearningEntry::reconciled(const LearningEntry& other) const {
  LearningEntry result;
  if (generation == other.generation) {
    result = *this;
    result.deleted = deleted || other.deleted;
    for (const auto& [device, count] : other.counts) {
      auto& held = result.counts[device];
      held = std::max(held, count);
    }
    // Both copies were valid: only the union of their devices can break a rule.
    if (result.counts.size() > maximumDevices) fail(InputDataError::invalidRecord);
  } else {
    result = generation > other.generation ? *this : other;
  }
  const LearningEntry& pinSource = other.pinVersion > pinVersion ? other : *this;
  result.pinned = pinSource.pinned;
  result.pinVersion = pinSource.pinVersion;
  return result;
}

std::uint64_t LearningEntry::frequency() const {
  std::uint64_t sum = 0;
  for (const auto& [device, count] : counts) {
    // The sum stays at most maximumCount, so clamping each count keeps it from wrapping.
    sum = std::min(maximumCount, sum + std::min(count, maximumCount));
  }
  return sum;
}

bool operator==(const LearningEntry& a, const LearningEntry& b) {
  return canonicallyEqual(a.reading, b.reading) && canonicallyEqual(a.text, b.text) &&
         a.generation == b.generation && a.deleted == b.deleted && a.counts == b.counts &&
         a.pinned == b.pinned && a.pinVersion == b.pinVersion;
}

}  // namespace quillix
