#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/imk/text_client.h"

namespace quillix::testing {

// A text client over an in-memory document, counted in UTF-16 units, that
// records every call and misbehaves on request.
class ScriptedTextClient : public imk::TextClient {
 public:
  explicit ScriptedTextClient(const std::string& document = "");

  // The document and its state, for set-up and checks.
  std::string text() const;
  void setText(const std::string& document, std::int64_t caret);
  void select(imk::Range selection) { selection_ = selection; }
  imk::Range selection() const { return selection_; }
  imk::Range marked() const { return marked_; }
  std::string markedText() const;

  // Misbehaviour.
  bool answersSubstrings = true;
  // Added to the length of every substring answer, as the client reports it.
  std::int64_t reportedLengthError = 0;
  // Cut from the end of every substring answer's text, in UTF-16 units.
  std::int64_t droppedUnits = 0;
  bool selectionNotFound = false;
  // The selection a client reports after an insertion (absent: the real one).
  std::optional<imk::Range> selectionAfterInsert;
  // What the client puts in place of inserted text (absent: the text).
  std::optional<std::string> insertsInstead;
  bool secure = false;
  std::optional<std::string> bundle = "org.example.editor";
  std::optional<imk::Rect> caretRectangle;
  // The first rectangle of a range when it differs from the caret rectangle.
  std::optional<std::optional<imk::Rect>> firstRectangleAnswer;

  // Every call, as "name(arguments)".
  std::vector<std::string> calls;
  // The ranges asked with attributedSubstring.
  std::vector<imk::Range> substringRequests;

  void insertText(const std::string& text, imk::Range replacement) override;
  void setMarkedText(const std::string& text, imk::Range selection, imk::Range replacement) override;
  imk::Range selectedRange() override;
  imk::Range markedRange() override;
  std::int64_t length() override;
  std::optional<imk::Substring> attributedSubstring(imk::Range range) override;
  std::optional<std::string> bundleIdentifier() override;
  std::optional<imk::Rect> lineHeightRectangle(std::int64_t index) override;
  std::optional<imk::Rect> firstRectangle(imk::Range range) override;
  bool secureEventInput() override;

 private:
  imk::Range target(imk::Range replacement) const;
  void replace(imk::Range range, const std::u16string& text);

  std::u16string document_;
  imk::Range selection_{0, 0};
  imk::Range marked_{imk::Range::notFound, 0};
  bool insertedSinceSelect_ = false;
};

}  // namespace quillix::testing
