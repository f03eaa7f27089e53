#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/rows/probe_session.h"

namespace quillix {

// The rows that private probe sessions gave during one composition. Probe
// sessions learn nothing and read no user dictionary, so an input gives the
// same rows again: each is probed once, with the most rows any caller asked.
class ProbeRowMemory {
 public:
  // What reads the input: each kind has its own schema.
  enum class Kind { pinyinSpelling, nineInitials, ninePrediction, typedLetters };
  enum class Outcome { read, refused, unavailable };
  using Row = ProbeSession::Row;
  // Gives the input to a probe session and reads up to `limit` rows into
  // `rows`; `unavailable` when no session could be opened.
  using Probe = std::function<Outcome(std::int64_t limit, std::vector<Row>& rows)>;

  // The first `limit` rows of `input`, probed unless an earlier probe read
  // as many or all there were; none when the bridge refused the input or no
  // session was available (which is not remembered).
  std::optional<std::span<const Row>> rows(Kind kind, const std::string& input, std::int64_t limit,
                                           const Probe& probe);
  // Whether `rows` would answer without probing.
  bool knows(Kind kind, const std::string& input, std::int64_t limit) const;
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    std::optional<std::vector<Row>> rows;
    std::int64_t limit = 0;
  };
  std::map<std::pair<Kind, std::string>, Entry> entries_;
};

}  // namespace quillix
