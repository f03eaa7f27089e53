#include "kit/lexicon/symbol_usage.h"

#include <algorithm>

#include "kit/learning/input_data_error.h"
#include "platform/failure.h"
#include "platform/json/json_read.h"
#include "platform/text/utf8.h"

namespace quillix {

namespace {

bool isSymbol(std::string_view symbol) {
  return !symbol.empty() && symbol.size() <= SymbolUsage::longestSymbolBytes && text::isValidUtf8(symbol);
}

}  // namespace

void SymbolUsage::validate() const {
  if (version_ != currentVersion || counts_.size() > maximumSymbols) fail(InputDataError::invalidRecord);
  for (const auto& [symbol, count] : counts_) {
    if (!isSymbol(symbol) || count < 1 || count > maximumCount) fail(InputDataError::invalidRecord);
  }
}

void SymbolUsage::record(std::string_view symbol, const std::set<std::string, std::less<>>& allowed) {
  if (!allowed.contains(symbol) || !isSymbol(symbol)) return;
  auto found = counts_.find(symbol);
  if (found == counts_.end()) {
    if (counts_.size() >= maximumSymbols) return;
    found = counts_.emplace(std::string(symbol), 0).first;
  }
  found->second = std::min(found->second + 1, maximumCount);
}

std::vector<std::string> SymbolUsage::ordered(const std::vector<std::string>& seed,
                                              const std::vector<std::string>& catalog, std::int64_t limit) const {
  if (limit <= 0) return {};
  std::vector<std::string> candidates;
  std::set<std::string_view> placed;
  const auto place = [&](const std::string& symbol) {
    if (placed.insert(symbol).second) candidates.push_back(symbol);
  };
  for (const auto& symbol : seed) place(symbol);
  for (const auto& symbol : catalog) {
    if (counts_.contains(symbol)) place(symbol);
  }
  const auto countOf = [this](const std::string& symbol) {
    const auto found = counts_.find(symbol);
    return found == counts_.end() ? std::int64_t{0} : found->second;
  };
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const std::string& a, const std::string& b) { return countOf(a) > countOf(b); });
  const auto kept = std::min<std::size_t>({candidates.size(), static_cast<std::size_t>(limit), longestOrder});
  candidates.resize(kept);
  return candidates;
}

json::Value SymbolUsage::toJson() const {
  json::Value counts = json::Value::object();
  for (const auto& [symbol, count] : counts_) counts[symbol] = count;
  return {{"version", version_}, {"counts", std::move(counts)}};
}

std::string SymbolUsage::encoded() const { return json::write(toJson()); }

SymbolUsage SymbolUsage::fromJson(const json::Value& value) {
  const auto version = json::read<std::int64_t>(value, "version");
  Counts counts;
  for (const auto& [symbol, count] : json::asObject(json::member(value, "counts")).items()) {
    counts.emplace(symbol, json::read<std::int64_t>(count));
  }
  return SymbolUsage(version, std::move(counts));
}

SymbolUsage SymbolUsage::decoded(std::string_view text) { return fromJson(json::parse(text)); }

}  // namespace quillix
