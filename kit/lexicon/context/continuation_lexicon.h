#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/mapped_file.h"

namespace quillix {

// The read-only next-word table ("continuation.bin"): "QXNEXT01", a 32-bit
// record count, the record size 20, records of a 64-bit context key, a
// 32-bit text offset into the string pool, a 16-bit text length, two
// reserved bytes and a 32-bit count, ascending by key, then the pool.
// Records are checked as queries read them; nothing is copied at load, and
// any number of threads may query one lexicon.
class ContinuationLexicon {
 public:
  struct Suggestion {
    std::string text;
    double score = 0;
    friend bool operator==(const Suggestion&, const Suggestion&) = default;
  };

  static constexpr std::string_view magic = "QXNEXT01";
  static constexpr std::size_t headerSize = 16;
  static constexpr std::size_t recordSize = 20;
  static constexpr std::uint32_t maximumCount = 300000;
  static constexpr std::size_t maximumFileSize = 8 * 1024 * 1024;
  static constexpr std::size_t longestText = 12;
  static constexpr std::size_t longestContext = 3;

  // Throws Failure<FileError> when the file cannot be read, and
  // Failure<InputDataError>::invalidRecord when a header check fails.
  explicit ContinuationLexicon(const std::filesystem::path& file);

  // (k << 48) | the k code points in 16-bit lanes, the last lowest; nil
  // unless the text is 1 to 3 code points from U+4E00 to U+9FFF.
  static std::optional<std::uint64_t> key(std::string_view text);

  std::uint32_t count() const { return count_; }
  std::vector<Suggestion> suggestions(std::string_view context, int limit) const;

 private:
  struct Record {
    std::uint64_t key;
    std::uint32_t offset;
    std::uint16_t length;
    std::uint32_t count;
  };
  Record recordAt(std::size_t index) const;
  std::size_t lowerBound(std::uint64_t key) const;
  // The record's text when it passes every check, else nil.
  std::optional<std::string_view> usableText(const Record& record) const;

  files::MappedFile data_;
  std::uint32_t count_ = 0;
  std::size_t poolStart_ = headerSize;
};

}  // namespace quillix
