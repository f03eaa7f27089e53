#include "continuation_source.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include "kit/lexicon/context/continuation_lexicon.h"
#include "kit/lexicon/text_characters.h"
#include "platform/failure.h"
#include "platform/text/utf8.h"
#include "semantic_build_error.h"

namespace quillix::semantic {
namespace {

constexpr std::uint64_t saturated = std::numeric_limits<std::uint32_t>::max();

std::uint64_t weightOf(std::string_view field) {
  std::uint64_t weight = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), weight);
  if (field.empty() || error != std::errc() || end != field.data() + field.size()) {
    fail(SemanticBuildError::malformedSource);
  }
  return weight;
}

// The contexts a first word gives: its last one to three code points, each
// only while every one of them is a keyed Han character.
std::vector<std::string> contextsOf(std::string_view word) {
  if (!text::isValidUtf8(word)) return {};
  const std::u32string scalars = text::scalars(word);
  std::vector<std::string> contexts;
  for (std::size_t k = 1; k <= std::min(scalars.size(), ContinuationLexicon::longestContext); ++k) {
    std::string context = text::utf8(std::u32string_view(scalars).substr(scalars.size() - k));
    if (!ContinuationLexicon::key(context)) break;
    contexts.push_back(std::move(context));
  }
  return contexts;
}

bool heavier(const ContinuationRecord& a, const ContinuationRecord& b) {
  if (a.count != b.count) return a.count > b.count;
  if (a.context != b.context) return a.context < b.context;
  return a.text < b.text;
}

}  // namespace

std::vector<ContinuationRecord> continuationRecords(std::istream& pairs, std::size_t perContext, std::size_t most) {
  std::map<std::string, std::map<std::string, std::uint64_t>> weights;
  std::string line;
  while (std::getline(pairs, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::size_t first = line.find('\t');
    const std::size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) fail(SemanticBuildError::malformedSource);
    const std::string_view view(line);
    const std::uint64_t weight = std::min(weightOf(view.substr(second + 1)), saturated);
    const std::string_view text = view.substr(first + 1, second - first - 1);
    if (text.size() > ContinuationLexicon::longestText || !lettersOnly(text)) continue;
    for (const std::string& context : contextsOf(view.substr(0, first))) {
      // Both terms are at most 2^32 - 1, so the sum cannot wrap.
      std::uint64_t& sum = weights[context][std::string(text)];
      sum = std::min(sum + weight, saturated);
    }
  }

  std::vector<ContinuationRecord> records;
  for (const auto& [context, texts] : weights) {
    std::vector<ContinuationRecord> ofContext;
    for (const auto& [text, weight] : texts) {
      if (weight > 0) ofContext.push_back({context, text, static_cast<std::uint32_t>(weight)});
    }
    std::sort(ofContext.begin(), ofContext.end(), heavier);
    ofContext.resize(std::min(ofContext.size(), perContext));
    records.insert(records.end(), ofContext.begin(), ofContext.end());
  }
  if (records.size() > most) {
    std::sort(records.begin(), records.end(), heavier);
    records.resize(most);
  }
  return records;
}

}  // namespace quillix::semantic
