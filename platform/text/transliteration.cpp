#include "platform/text/transliteration.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

#include "platform/failure.h"
#include "platform/text/text_error.h"
#include "platform/text/utf8.h"

namespace quillix::text {
namespace {

icu::UnicodeString unicodeOf(std::string_view text) {
  requireUtf8(text);
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string utf8Of(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

icu::UnicodeString decomposed(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) fail(TextError::libraryFailure);
  auto result = normalizer->normalize(unicodeOf(text), status);
  if (U_FAILURE(status)) fail(TextError::libraryFailure);
  return result;
}

// Building the transform reads ICU's rule data: done once, and each use
// takes the lock, since a transliterator is not safe to share unguarded.
struct LatinTransform {
  std::mutex lock;
  std::unique_ptr<icu::Transliterator> transform;

  LatinTransform() {
    UErrorCode status = U_ZERO_ERROR;
    transform.reset(icu::Transliterator::createInstance("Any-Latin", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) transform.reset();
  }
};

LatinTransform& latinTransform() {
  static LatinTransform shared;
  return shared;
}

}  // namespace

std::string nfd(std::string_view text) { return utf8Of(decomposed(text)); }

std::optional<std::string> latinTransliteration(std::string_view text) {
  auto unicode = unicodeOf(text);
  auto& latin = latinTransform();
  if (!latin.transform) return std::nullopt;
  {
    std::lock_guard guard(latin.lock);
    latin.transform->transliterate(unicode);
  }
  if (unicode.isEmpty()) return std::nullopt;
  return utf8Of(unicode);
}

std::string withoutDiacritics(std::string_view text) {
  const auto unicode = decomposed(text);
  icu::UnicodeString kept;
  for (std::int32_t i = 0; i < unicode.length();) {
    const UChar32 scalar = unicode.char32At(i);
    if (u_charType(scalar) != U_NON_SPACING_MARK) kept.append(scalar);
    i += U16_LENGTH(scalar);
  }
  return utf8Of(kept);
}

}  // namespace quillix::text
