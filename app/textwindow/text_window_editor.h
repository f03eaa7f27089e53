#pragma once

#include <functional>

#include <QPlainTextEdit>

#include "platform/imk/text_client.h"

namespace quillix {

// The editor of the text window, a text client of the input method: marked
// text is shown underlined, positions count UTF-16 units and the caret's
// rectangles are in screen points with y growing upwards from the bottom of
// the primary screen. Keys go to `keyHandler` first and reach the editor
// only when it answers false.
class TextWindowEditor final : public QPlainTextEdit, public imk::TextClient {
 public:
  explicit TextWindowEditor(QWidget* parent = nullptr);

  std::function<bool(QKeyEvent&)> keyHandler;
  std::function<void()> focused;
  std::function<void()> unfocused;

  void insertText(const std::string& text, imk::Range replacement) override;
  void setMarkedText(const std::string& text, imk::Range selection, imk::Range replacement) override;
  imk::Range selectedRange() override;
  imk::Range markedRange() override;
  std::int64_t length() override;
  std::optional<imk::Substring> attributedSubstring(imk::Range range) override;
  std::optional<std::string> bundleIdentifier() override;
  std::optional<imk::Rect> lineHeightRectangle(std::int64_t index) override;
  std::optional<imk::Rect> firstRectangle(imk::Range range) override;

  // The marked text, for checks.
  QString markedText() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  imk::Range target(imk::Range replacement);
  // Puts `text` in place of the range with the format and returns where it starts.
  std::int64_t replace(imk::Range range, const QString& text, bool underlined);
  std::optional<imk::Rect> caretRectangle(std::int64_t position);

  imk::Range marked_{imk::Range::notFound, 0};
};

}  // namespace quillix
