#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/mapped_file.h"

namespace quillix {

// The read-only frequency table of digit codes ("nine-lexicon.bin"):
// "QX9LEX01", a 32-bit record count, the record size 12, then records of a
// 64-bit code key and a 32-bit frequency, little-endian, ascending by key.
// Records are read in place; queries never change it, so any number of
// threads may share one.
class NineKeyLexicon {
 public:
  struct Completion {
    std::string input;
    std::uint32_t frequency = 0;
    friend bool operator==(const Completion&, const Completion&) = default;
  };
  struct Alternative {
    std::string input;
    double cost = 0;
    std::uint32_t frequency = 0;
    friend bool operator==(const Alternative&, const Alternative&) = default;
  };

  static constexpr std::string_view magic = "QX9LEX01";
  static constexpr std::size_t headerSize = 16;
  static constexpr std::size_t recordSize = 12;
  static constexpr std::uint32_t maximumCount = 300000;
  static constexpr std::size_t longestKeyedCode = 18;

  // Throws Failure<FileError> when the file cannot be read, and
  // Failure<InputDataError>: `invalidRecord` for a short file or a wrong
  // magic, `oversized` for a count, record size or length out of rule.
  explicit NineKeyLexicon(const std::filesystem::path& file);

  // (n << 54) | digits packed 3 bits each, first digit highest; nil for
  // anything but a digit code of 1 to 18 digits.
  static std::optional<std::uint64_t> key(std::string_view code);
  static std::string code(std::uint64_t key);

  std::uint32_t count() const { return count_; }
  std::uint32_t frequency(std::string_view code) const;
  // The frequency of a pinyin spelling's keypad code; 0 when it has none.
  std::uint32_t spellingFrequency(std::string_view letters) const;
  std::vector<Completion> completions(std::string_view code, int limit, int maxAdditionalKeys) const;
  std::vector<Alternative> alternatives(std::string_view code, int limit) const;

 private:
  std::uint64_t keyAt(std::size_t record) const;
  std::uint32_t frequencyAt(std::size_t record) const;
  std::size_t lowerBound(std::uint64_t key) const;

  files::MappedFile data_;
  std::uint32_t count_ = 0;
};

}  // namespace quillix
