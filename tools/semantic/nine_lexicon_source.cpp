#include "nine_lexicon_source.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <string>

#include "kit/lexicon/nine_key/nine_key_lexicon.h"
#include "kit/lexicon/nine_key/nine_key_spelling.h"
#include "platform/failure.h"
#include "semantic_build_error.h"

namespace quillix::semantic {
namespace {

constexpr std::uint64_t saturated = std::numeric_limits<std::uint32_t>::max();

std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

std::uint64_t weightOf(std::string_view field) {
  std::uint64_t weight = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), weight);
  if (field.empty() || error != std::errc() || end != field.data() + field.size()) fail(SemanticBuildError::malformedSource);
  return weight;
}

}  // namespace

std::vector<NineLexiconRecord> nineLexiconRecords(std::istream& dictionary, std::size_t most) {
  std::map<std::string, std::uint64_t> weights;
  std::string line;
  bool inRows = false;
  while (std::getline(dictionary, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!inRows) {
      inRows = line == "...";
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string_view> fields = fieldsOf(line);
    if (fields.size() < 2 || fields[1].empty()) fail(SemanticBuildError::malformedSource);
    const std::uint64_t weight = fields.size() >= 3 ? weightOf(fields[2]) : 0;
    const std::optional<std::string> code = NineKeySpelling::encode(fields[1]);
    if (!code || code->size() > NineKeyLexicon::longestKeyedCode) continue;
    std::uint64_t& sum = weights[*code];
    sum = std::min(sum + std::min(weight, saturated), saturated);
  }
  if (dictionary.bad()) fail(SemanticBuildError::unreadableSource);

  std::vector<NineLexiconRecord> records;
  for (const auto& [code, weight] : weights) {
    if (weight > 0) records.push_back({code, static_cast<std::uint32_t>(weight)});
  }
  if (records.size() > most) {
    // The heaviest codes stay; the map gave them in code order, which breaks ties.
    std::stable_sort(records.begin(), records.end(),
                     [](const NineLexiconRecord& a, const NineLexiconRecord& b) { return a.frequency > b.frequency; });
    records.resize(most);
  }
  return records;
}

}  // namespace quillix::semantic
