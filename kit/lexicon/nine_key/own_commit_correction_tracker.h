#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillix {

// Follows one text that the front end itself committed from a nine-key code
// while the user deletes it, and names the rejected choice once the whole
// commit (or its tail) is gone. Times are seconds on the caller's clock; a
// staged commit counts for 0 to 120 s after it was made. A plain value.
class OwnCommitCorrectionTracker {
 public:
  struct Replacement {
    std::string code;
    std::string context;
    std::string rejectedText;
    std::optional<std::string> reading;
    friend bool operator==(const Replacement&, const Replacement&) = default;
  };

  static constexpr double window = 120;

  // Stages nothing unless the anchor is present, the code is a digit code
  // and the text is not empty; an earlier commit is dropped either way.
  void stage(std::string_view document, const std::optional<std::string>& anchor, std::string_view text,
             std::string_view code, std::string_view context, double time,
             const std::optional<std::string>& reading);
  void invalidate() { commit_.reset(); }

  // What the commit should still leave before the caret.
  std::optional<std::string> expectedText(std::string_view document, double time) const;
  // One character before the caret was deleted; the whole commit's
  // replacement once its last character goes.
  std::optional<Replacement> deleted(std::string_view document, const std::optional<std::string>& anchor,
                                     double time);
  // The replacement of the deleted tail when the user stopped part way.
  std::optional<Replacement> partiallyDeleted(std::string_view document, const std::optional<std::string>& anchor,
                                              double time) const;

 private:
  struct Commit {
    std::string document;
    std::string anchor;
    std::string remaining;
    std::string code;
    std::string context;
    std::string original;
    std::optional<std::string> reading;
    double time = 0;
  };

  bool matches(std::string_view document, const std::optional<std::string>& anchor, double time) const;
  bool inWindow(double time) const;

  std::optional<Commit> commit_;
};

}  // namespace quillix
