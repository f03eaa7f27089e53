#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"

namespace quillix {

// How often each punctuation mark or symbol of a symbol panel was picked,
// and the panel's order by those counts. A plain value with a JSON form;
// decoding checks types only, `validate()` the limits.
class SymbolUsage {
 public:
  static constexpr std::int64_t currentVersion = 1;
  static constexpr std::size_t maximumSymbols = 512;
  static constexpr std::size_t longestSymbolBytes = 32;
  static constexpr std::int64_t maximumCount = 1'000'000;
  static constexpr std::size_t longestOrder = 128;

  using Counts = std::map<std::string, std::int64_t, std::less<>>;

  SymbolUsage() = default;
  SymbolUsage(std::int64_t version, Counts counts) : version_(version), counts_(std::move(counts)) {}

  std::int64_t version() const { return version_; }
  const Counts& counts() const { return counts_; }

  // Throws Failure<InputDataError>(invalidRecord) when a limit is broken.
  void validate() const;
  // Counts one pick of an allowed symbol; a new symbol only while fewer
  // than the maximum are counted, and no count grows past its maximum.
  void record(std::string_view symbol, const std::set<std::string, std::less<>>& allowed);
  // The seed in its order, then the counted symbols of the catalog, each
  // once, sorted by count with ties in that order.
  std::vector<std::string> ordered(const std::vector<std::string>& seed, const std::vector<std::string>& catalog,
                                   std::int64_t limit) const;

  json::Value toJson() const;
  std::string encoded() const;
  // Throws the JSON readers' failures on a missing key or a wrong type.
  static SymbolUsage fromJson(const json::Value& value);
  static SymbolUsage decoded(std::string_view text);

 private:
  std::int64_t version_ = currentVersion;
  Counts counts_;
};

}  // namespace quillix
