#include "collocation_counts.h"

#include <utf8.h>

#include <charconv>
#include <vector>

namespace quillix::grammar {
namespace {

constexpr std::size_t shortest_run = 2;
constexpr std::size_t longest_run = 4;

bool ideograph(char32_t cp) { return (cp >= 0x3400 && cp <= 0x9FFF) || (cp >= 0x20000 && cp <= 0x3FFFF); }

double numberAt(std::string_view field) {
  double value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  return error == std::errc() && end == field.data() + field.size() ? value : 0;
}

}  // namespace

std::vector<std::size_t> CollocationCounts::characterStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  if (utf8::find_invalid(text.begin(), text.end()) != text.end()) return starts;
  for (auto it = text.begin(); it != text.end();) {
    starts.push_back(static_cast<std::size_t>(it - text.begin()));
    if (!ideograph(utf8::unchecked::next(it))) return {};
  }
  starts.push_back(text.size());
  return starts;
}

void CollocationCounts::add(std::string_view text, double frequency) {
  if (!(frequency >= 1)) return;
  const std::vector<std::size_t> starts = characterStarts(text);
  if (starts.empty()) return;
  const std::size_t characters = starts.size() - 1;
  for (std::size_t first = 0; first < characters; ++first) {
    for (std::size_t length = shortest_run; length <= longest_run && first + length <= characters; ++length) {
      weights_[std::string(text.substr(starts[first], starts[first + length] - starts[first]))] += frequency;
    }
  }
}

void CollocationCounts::addWordList(std::istream& in) {
  for (std::string line; std::getline(in, line);) {
    const std::size_t word = line.find(' ');
    if (word == std::string::npos) continue;
    const std::size_t count = line.find(' ', word + 1);
    add(std::string_view(line).substr(0, word),
        numberAt(std::string_view(line).substr(word + 1, count == std::string::npos ? std::string::npos : count - word - 1)));
  }
}

void CollocationCounts::addPhraseList(std::istream& in) {
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    add(std::string_view(line).substr(0, tab), numberAt(std::string_view(line).substr(tab + 1)));
  }
}

void CollocationCounts::addRunList(std::istream& in) {
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string_view run = std::string_view(line).substr(0, tab);
    const double weight = numberAt(std::string_view(line).substr(tab + 1));
    const std::size_t starts = characterStarts(run).size();
    const std::size_t characters = starts == 0 ? 0 : starts - 1;
    if (weight >= 1 && characters >= shortest_run && characters <= longest_run) weights_[std::string(run)] += weight;
  }
}

std::map<std::string, double> CollocationCounts::useful() const {
  std::map<std::string, double> out;
  for (const auto& [text, weight] : weights_) {
    if (weight > 1) out.emplace(text, weight);
  }
  return out;
}

}  // namespace quillix::grammar
