#include "app/engine/rows/probe_row_memory.h"

#include <algorithm>

namespace quillix {

std::optional<std::span<const ProbeRowMemory::Row>> ProbeRowMemory::rows(Kind kind, const std::string& input,
                                                                          std::int64_t limit, const Probe& probe) {
  const auto view = [limit](const Entry& entry) -> std::optional<std::span<const Row>> {
    if (!entry.rows) return std::nullopt;
    const auto count = std::min(entry.rows->size(), static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)));
    return std::span<const Row>(entry.rows->data(), count);
  };
  const auto key = std::pair(kind, input);
  if (knows(kind, input, limit)) return view(entries_.at(key));
  std::vector<Row> read;
  const auto outcome = probe(limit, read);
  if (outcome == Outcome::unavailable) return std::nullopt;
  auto& entry = entries_[key];
  entry.limit = limit;
  entry.rows.reset();
  if (outcome == Outcome::read) entry.rows = std::move(read);
  return view(entry);
}

bool ProbeRowMemory::knows(Kind kind, const std::string& input, std::int64_t limit) const {
  const auto known = entries_.find(std::pair(kind, input));
  if (known == entries_.end()) return false;
  const auto& entry = known->second;
  const bool exhausted = entry.rows && static_cast<std::int64_t>(entry.rows->size()) < entry.limit;
  return !entry.rows || entry.limit >= limit || exhausted;
}

}  // namespace quillix
