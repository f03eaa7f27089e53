#include "kit/cloud/rpc/cloud_learning_text_policy.h"

#include <string>
#include <vector>

#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/cloud/rpc/scalars_if_utf8.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/hex.h"
#include "platform/text/utf8.h"
#include "standard_list_digest.h"

namespace quillix {
namespace {

constexpr std::size_t kStandardCharacters = 8105;
constexpr std::size_t kTermScalars = 32;

// Pieces between line feeds, empty ones dropped. A line feed right after a
// carriage return is no separator: the pair is one character to a reader.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' || (i > 0 && text[i - 1] == '\r')) continue;
    if (i > start) pieces.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  if (text.size() > start) pieces.push_back(text.substr(start));
  return pieces;
}

bool isAsciiExtra(char32_t scalar) {
  return (scalar >= 'a' && scalar <= 'z') || (scalar >= 'A' && scalar <= 'Z') || (scalar >= '0' && scalar <= '9') ||
         scalar == ' ' || scalar == '-' || scalar == '\'' || scalar == '.' || scalar == '_';
}

}  // namespace

CloudLearningTextPolicy::CloudLearningTextPolicy(ByteView standardCharacters)
    : CloudLearningTextPolicy(standardCharacters, bundle::standardListSha256) {}

CloudLearningTextPolicy::CloudLearningTextPolicy(ByteView standardCharacters, std::string_view expectedSha256) {
  if (encoding::hex(crypto::sha256(standardCharacters)) != expectedSha256) fail(CloudLearningError::invalid);
  const std::string_view text(reinterpret_cast<const char*>(standardCharacters.data()), standardCharacters.size());
  if (!text::isValidUtf8(text)) fail(CloudLearningError::invalid);
  const std::vector<std::string_view> pieces = lines(text);
  if (pieces.size() != kStandardCharacters) fail(CloudLearningError::invalid);
  auto characters = std::make_shared<std::unordered_set<char32_t>>();
  characters->reserve(kStandardCharacters);
  for (std::string_view piece : pieces) {
    const std::u32string scalars = text::scalars(piece);
    if (scalars.size() != 1) fail(CloudLearningError::invalid);
    characters->insert(scalars.front());
  }
  if (characters->size() != kStandardCharacters) fail(CloudLearningError::invalid);
  characters_ = std::move(characters);
}

bool CloudLearningTextPolicy::allowsTerm(std::string_view text) const {
  if (text.size() > kTermScalars * 4) return false;  // more scalars than allowed, whatever they are
  const auto scalars = cloudwire::scalarsIfUtf8(text);
  if (!scalars || scalars->empty() || scalars->size() > kTermScalars) return false;
  bool standard = false;
  for (char32_t scalar : *scalars) {
    if (characters_->contains(scalar)) {
      standard = true;
    } else if (!isAsciiExtra(scalar)) {
      return false;
    }
  }
  return standard;
}

}  // namespace quillix
