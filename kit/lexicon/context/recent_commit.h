#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillix {

// The last commit and the input that produced it, offered for re-editing
// while the text around the caret is still as the commit left it, for
// 120 s on the caller's clock. A plain value; it stores nothing.
class RecentCommit {
 public:
  struct Draft {
    std::string text;
    std::string input;
    std::string context;
    bool nineKey = false;
    friend bool operator==(const Draft&, const Draft&) = default;
  };

  static constexpr std::string_view unavailable = "unavailable";
  static constexpr double window = 120;
  static constexpr std::size_t longestText = 64;
  static constexpr std::size_t longestInput = 128;

  RecentCommit() = default;

  std::optional<std::string> text() const;
  void invalidate() { draft_.reset(); }
  // Drops any earlier draft, then stages one when the document is named,
  // the text before the caret is reported, the text has 1 to 64 characters
  // and the input 1 to 128 of a-z, 2-9 and the apostrophe.
  void stage(const std::optional<std::string>& document, const std::optional<std::string>& before,
             const std::optional<std::string>& after, std::string_view text, std::string_view input,
             std::string_view context, bool nineKey, double time);
  // The draft while the client still holds the commit unchanged; changes nothing.
  std::optional<Draft> available(const std::optional<std::string>& document, const std::optional<std::string>& before,
                                 const std::optional<std::string>& after, const std::optional<std::string>& suffix,
                                 bool hasSelection, double time) const;

  const std::optional<Draft>& draft() const { return draft_; }
  const std::string& document() const { return document_; }
  const std::string& before() const { return before_; }
  const std::string& after() const { return after_; }
  double timestamp() const { return timestamp_; }

 private:
  std::optional<Draft> draft_;
  std::string document_;
  std::string before_;
  std::string after_;
  double timestamp_ = 0;
};

}  // namespace quillix
