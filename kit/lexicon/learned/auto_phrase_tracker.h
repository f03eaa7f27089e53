#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillix {

// Follows a run of candidate choices that builds one phrase piece by piece;
// when the commit is exactly the chosen pieces, it gives their reading.
class AutoPhraseTracker {
 public:
  // A choice: `prefix` is the selected text as it was before it, `reading`
  // the chosen row's comment. An empty prefix begins a new run.
  void selected(std::string_view prefix, std::string_view text, std::string_view reading);
  // After a choice that committed: the phrase's reading (the pieces'
  // readings joined by blanks) when the commit is the run's pieces. An empty
  // commit changes nothing; any other ends the run.
  std::optional<std::string> committed(std::string_view commit);
  void reset();

 private:
  std::string joinedTexts() const;

  std::vector<std::string> texts_;
  std::vector<std::string> readings_;
  bool broken_ = false;
};

}  // namespace quillix
