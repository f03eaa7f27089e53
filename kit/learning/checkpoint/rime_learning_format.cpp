#include "kit/learning/checkpoint/rime_learning_format.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <unordered_set>

#include "kit/learning/capacity/capacity_room.h"
#include "kit/learning/input_data_error.h"
#include "kit/learning/text/white_space.h"
#include "platform/failure.h"
#include "platform/text/unicode.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

// Lines split at LF, except where LF ends a CR LF pair: that pair is one
// character, so such a text yields malformed lines. Empty lines drop out.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t search = 0;
  while (search < text.size()) {
    auto lf = text.find('\n', search);
    if (lf == std::string_view::npos) break;
    search = lf + 1;
    if (lf > 0 && text[lf - 1] == '\r') continue;
    if (lf > start) lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// A comment starts with "#" as a character of its own, not joined by a mark
// that follows it. Whether it is joined shows in the next scalar alone.
bool isComment(std::string_view line) {
  if (line.front() != '#') return false;
  if (line.size() == 1) return true;
  std::size_t end = 2;
  while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
  return !text::continuesCharacter(text::scalars(line.substr(1, end - 1)).front());
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    auto tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// Unsigned decimal digits, with one leading "+" tolerated and "-" only
// before digits that are all zero.
std::optional<std::uint64_t> countOf(std::string_view field) {
  bool negative = false;
  if (!field.empty() && (field.front() == '+' || field.front() == '-')) {
    negative = field.front() == '-';
    field.remove_prefix(1);
  }
  if (field.empty() || !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  if (negative && value != 0) return std::nullopt;
  return value;
}

std::string strippedReading(std::string_view field) {
  std::u32string scalars = text::scalars(text::lowercased(field));
  auto first = std::find_if_not(scalars.begin(), scalars.end(), isSpaceOrTab);
  auto last = std::find_if_not(scalars.rbegin(), scalars.rend(), isSpaceOrTab).base();
  return first < last ? text::utf8(std::u32string(first, last)) : std::string();
}

// The engine keeps learning past the model's capacity. Of more positive
// rows than the profile takes, those that give way by the rank of every
// learning record (capacity_room.h) are left out, so a full engine still
// checkpoints; the rest keep their line order.
void keepPositiveRows(std::vector<RimeLearnedWord>& rows, std::size_t limit) {
  const auto isPositive = [](const RimeLearnedWord& row) { return row.count > 0; };
  if (static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), isPositive)) <= limit) return;
  std::vector<std::pair<std::string, std::size_t>> positive;
  for (std::size_t at = 0; at < rows.size(); ++at) {
    if (isPositive(rows[at])) positive.emplace_back(rows[at].id(), at);
  }
  const auto rank = [&](const auto& item) { return RoomRank{false, rows[item.second].count, 0, item.first}; };
  const std::size_t excess = positive.size() - limit;
  std::vector<bool> dropped(rows.size(), false);
  for (const auto& item : firstToGiveWay(std::move(positive), excess, rank)) dropped[item.second] = true;
  std::vector<RimeLearnedWord> kept;
  kept.reserve(rows.size());
  for (std::size_t at = 0; at < rows.size(); ++at) {
    if (!dropped[at]) kept.push_back(std::move(rows[at]));
  }
  rows = std::move(kept);
}

}  // namespace

std::vector<RimeLearnedWord> RimeLearningFormat::parseExport(ByteView bytes,
                                                              const LearningCapacityProfile& capacityProfile) {
  const auto& profile = LearningCapacityProfiles::require(capacityProfile.id(), capacityProfile.version());
  if (bytes.size() > static_cast<std::size_t>(profile.nativeTsvBytes())) fail(InputDataError::oversized);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!text::isValidUtf8(text)) fail(InputDataError::invalidRecord);

  std::vector<RimeLearnedWord> rows;
  std::unordered_set<std::string> seen;
  for (auto line : linesOf(text)) {
    // A CR LF pair joins two lines into one malformed line. A comment must
    // not hide the rows joined to it: the text is refused like any other.
    if (line.find("\r\n") != std::string_view::npos) fail(InputDataError::invalidRecord);
    if (isComment(line)) continue;
    const auto fields = fieldsOf(line);
    if (fields.size() != 3) fail(InputDataError::invalidRecord);
    const auto count = countOf(fields[2]);
    if (!count || *count > LearningEntry::maximumCount) fail(InputDataError::invalidRecord);
    RimeLearnedWord row{strippedReading(fields[1]), text::nfc(fields[0]), *count};
    if (!LearningEntry::isValidWord(row.reading, row.text)) fail(InputDataError::invalidRecord);
    if (!seen.insert(row.id()).second) fail(InputDataError::duplicateEntry);
    rows.push_back(std::move(row));
  }
  keepPositiveRows(rows, static_cast<std::size_t>(profile.nativePositiveRows()));
  return rows;
}

Bytes RimeLearningFormat::importTSV(const LearningModel& model) {
  std::string text(importHeader);
  text.push_back('\n');
  // The model keeps its entries in the order of their composed ids.
  for (const auto& [key, entry] : model.entries()) {
    entry.validate();
    std::string count;
    if (entry.deleted) {
      count = "-1";
    } else if (auto frequency = entry.frequency(); frequency > 0) {
      count = std::to_string(frequency);
    } else {
      continue;
    }
    text.append(entry.text).append(1, '\t').append(entry.reading).append(1, '\t').append(count).append(1, '\n');
  }
  if (text.size() > static_cast<std::size_t>(model.capacityProfile().nativeTsvBytes())) fail(InputDataError::oversized);
  return bytesOf(text);
}

}  // namespace quillix
