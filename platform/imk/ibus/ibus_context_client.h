#pragma once

#include <ibus.h>

#include <optional>
#include <string>

#include "platform/imk/text_client.h"

namespace quillix::imk {

// What the daemon last told an engine object about its focused context.
struct IBusContextState {
  guint capabilities = 0;
  guint purpose = IBUS_INPUT_PURPOSE_FREE_FORM;
  // The caret in y-up screen points; none when the client gave no usable one.
  std::optional<Rect> caret;
};

// One focused input context as a text client. It keeps a mirror of the
// client's document in UTF-16 positions: the surrounding text the client
// reported, kept current through this client's own commits, marked text,
// caret moves and deletions, and replaced whenever the client reports new
// text. A client without the surrounding-text capability (or one that has
// reported none yet) answers no read. Output goes to the engine object
// unless it is held back.
class IBusContextClient final : public TextClient {
 public:
  IBusContextClient(IBusEngine* engine, const IBusContextState& state, std::string clientName);

  // Held back: the mirror still follows, but nothing reaches IBus.
  void holdOutput(bool held) { held_ = held; }
  // The client's surrounding text, with cursor and anchor in characters.
  void replaceSurrounding(const std::string& text, std::size_t cursor, std::size_t anchor);
  // The marked text IBus committed itself: it joins the document.
  void markedTextCommittedByIBus();

  void insertText(const std::string& text, Range replacement) override;
  void setMarkedText(const std::string& text, Range selection, Range replacement) override;
  Range selectedRange() override;
  Range markedRange() override;
  std::int64_t length() override;
  std::optional<Substring> attributedSubstring(Range range) override;
  std::optional<std::string> bundleIdentifier() override;
  std::optional<Rect> lineHeightRectangle(std::int64_t index) override;
  std::optional<Rect> firstRectangle(Range range) override;
  bool secureEventInput() override;

 private:
  bool readable() const;
  std::u16string document() const;
  std::size_t caret() const;
  void showMarked();
  // Removes document units [start, end) around the caret, through IBus.
  void deleteUnits(std::size_t start, std::size_t end);
  void moveCaretTo(std::size_t position);
  void endMarking();
  // Puts the caret at an explicit replacement range, deleting what it
  // covers; false when the document is not known.
  bool placeAt(Range replacement);

  IBusEngine* engine_;
  const IBusContextState& state_;
  std::string clientName_;
  bool held_ = false;
  bool reported_ = false;
  // The document without the marked text; the selection in it.
  std::u16string text_;
  std::size_t selectionStart_ = 0;
  std::size_t selectionEnd_ = 0;
  // The marked text stands in place of the selection.
  std::u16string marked_;
  std::size_t markedCursor_ = 0;
};

}  // namespace quillix::imk
