#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillix {

// The token ids of the re-ranker's model: one token per non-empty line,
// numbered from 0, one character per token when text is tokenised.
class SemanticVocabulary {
 public:
  static constexpr std::string_view fileName = "vocab.txt";
  // The file is read only up to this size; a larger one is corrupt.
  static constexpr std::size_t byteLimit = 1 << 20;
  static constexpr std::size_t tokenCount = 21128;
  static constexpr std::int32_t unknownId = 100;
  static constexpr std::int32_t classId = 101;
  static constexpr std::int32_t separatorId = 102;

  // Throws Failure<SemanticModelError>(corruptFile) for a file of another
  // size or shape, and the file readers' failures when it cannot be read.
  static SemanticVocabulary read(const std::filesystem::path& file);
  static SemanticVocabulary parse(std::string_view text);

  // The id of the token equal to one character, if there is one.
  std::optional<std::int32_t> id(std::string_view character) const;
  // One id per character, the unknown token for a character not listed.
  std::vector<std::int32_t> tokens(const std::vector<std::string>& characters) const;
  // None when a character is not listed.
  std::optional<std::vector<std::int32_t>> knownTokens(const std::vector<std::string>& characters) const;

 private:
  std::unordered_map<std::string, std::int32_t> ids_;
};

}  // namespace quillix
