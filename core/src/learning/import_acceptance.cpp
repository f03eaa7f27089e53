#include "learning/import_acceptance.h"

#include <cctype>

#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/text/unicode.h"
#include "platform/text/utf8.h"
#include "text/reading_keys.h"

namespace quillix::bridge {
namespace {

constexpr std::size_t textLimit = 1024;
constexpr std::size_t readingLimit = 128;
constexpr std::int64_t countLimit = 1'000'000'000;

// A base-10 integer filling the whole field after leading white space and
// one sign, from -1 to 1,000,000,000.
std::optional<std::int64_t> parseCount(const std::string& field) {
  std::size_t at = 0;
  while (at < field.size() && std::isspace(static_cast<unsigned char>(field[at]))) ++at;
  bool negative = false;
  if (at < field.size() && (field[at] == '+' || field[at] == '-')) negative = field[at++] == '-';
  if (at == field.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; at < field.size(); ++at) {
    if (field[at] < '0' || field[at] > '9') return std::nullopt;
    value = value * 10 + (field[at] - '0');
    if (value > countLimit + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < -1 || value > countLimit) return std::nullopt;
  return value;
}

// The reading as an export gives it back: outer blanks dropped, the rest
// kept as written.
std::string_view trimmedReading(std::string_view reading) {
  const auto first = reading.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return reading.substr(first, reading.find_last_not_of(' ') - first + 1);
}

}  // namespace

bool engineTextAcceptable(const std::string& text) {
  if (text.empty() || text.size() > textLimit || !text::isValidUtf8(text)) return false;
  if (text.find_first_of(std::string_view("\t\n\r\0\x1F", 5)) != std::string::npos) return false;
  return text::nfc(text).size() <= textLimit;
}

std::optional<std::string> readImportFile(const std::string& path, const learning_capacity::Definition& profile) {
  try {
    return textOf(files::read(path, static_cast<std::size_t>(profile.nativeTsvBytes)));
  } catch (const Failure<files::FileError>&) {
    return std::nullopt;
  }
}

std::optional<std::map<WordKey, std::uint64_t>> acceptImportText(const std::string& content,
                                                                 const learning_capacity::Definition& profile) {
  std::map<WordKey, std::uint64_t> weights;
  std::uint64_t dataLines = 0;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;

    const std::size_t firstTab = line.find('\t');
    const std::size_t secondTab = firstTab == std::string::npos ? firstTab : line.find('\t', firstTab + 1);
    if (secondTab == std::string::npos || line.find('\t', secondTab + 1) != std::string::npos) return std::nullopt;
    const std::string text = line.substr(0, firstTab);
    const std::string given = line.substr(firstTab + 1, secondTab - firstTab - 1);
    const std::string reading = normalized_reading(given);
    const auto count = parseCount(line.substr(secondTab + 1));
    // librime keeps what it imports and writes it into every later export:
    // a field that export could not give back would stop all learning.
    if (!engineTextAcceptable(text)) return std::nullopt;
    if (reading.empty() || reading.size() > readingLimit || trimmedReading(given).size() > readingLimit)
      return std::nullopt;
    if (++dataLines > static_cast<std::uint64_t>(profile.termRows)) return std::nullopt;
    if (!count) return std::nullopt;
    const auto weight = static_cast<std::uint64_t>(*count < 0 ? 0 : *count);
    if (!weights.emplace(WordKey{reading, text}, weight).second) return std::nullopt;
  }
  return weights;
}

}  // namespace quillix::bridge
