#include "app/frontend/semantic/semantic_vocabulary.h"

#include "app/frontend/semantic/semantic_model.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/text/utf8.h"

namespace quillix {

SemanticVocabulary SemanticVocabulary::read(const std::filesystem::path& file) {
  Bytes bytes;
  try {
    bytes = files::readFollowingLinks(file, byteLimit);
  } catch (const Failure<files::FileError>& failure) {
    if (failure.error() == files::FileError::oversized) fail(SemanticModelError::corruptFile);
    throw;
  }
  return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

SemanticVocabulary SemanticVocabulary::parse(std::string_view text) {
  if (!text::isValidUtf8(text)) fail(SemanticModelError::corruptFile);
  SemanticVocabulary vocabulary;
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (lines.size() == tokenCount) fail(SemanticModelError::corruptFile);
    lines.push_back(line);
  }
  if (lines.size() != tokenCount || lines[classId] != "[CLS]" || lines[separatorId] != "[SEP]") {
    fail(SemanticModelError::corruptFile);
  }
  vocabulary.ids_.reserve(tokenCount);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!vocabulary.ids_.emplace(std::string(lines[i]), static_cast<std::int32_t>(i)).second) {
      fail(SemanticModelError::corruptFile);
    }
  }
  return vocabulary;
}

std::optional<std::int32_t> SemanticVocabulary::id(std::string_view character) const {
  const auto found = ids_.find(std::string(character));
  if (found == ids_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::int32_t> SemanticVocabulary::tokens(const std::vector<std::string>& characters) const {
  std::vector<std::int32_t> result;
  result.reserve(characters.size());
  for (const auto& character : characters) result.push_back(id(character).value_or(unknownId));
  return result;
}

std::optional<std::vector<std::int32_t>> SemanticVocabulary::knownTokens(
    const std::vector<std::string>& characters) const {
  std::vector<std::int32_t> result;
  result.reserve(characters.size());
  for (const auto& character : characters) {
    const auto known = id(character);
    if (!known) return std::nullopt;
    result.push_back(*known);
  }
  return result;
}

}  // namespace quillix
