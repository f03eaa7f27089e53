#include "app/textwindow/text_window_editor.h"

#include <algorithm>

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>

#include "app/frontend/layout/screen_rect.h"
#include "app/frontend/panel/screen_frames.h"

namespace quillix {

TextWindowEditor::TextWindowEditor(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName("text-window-editor");
}

void TextWindowEditor::keyPressEvent(QKeyEvent* event) {
  if (keyHandler && keyHandler(*event)) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TextWindowEditor::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  if (focused) focused();
}

void TextWindowEditor::focusOutEvent(QFocusEvent* event) {
  // A menu or the candidate list taking the pointer leaves the focus here.
  if (event->reason() != Qt::PopupFocusReason && unfocused) unfocused();
  QPlainTextEdit::focusOutEvent(event);
}

imk::Range TextWindowEditor::target(imk::Range replacement) {
  if (replacement.location != imk::Range::notFound) return replacement;
  if (marked_.location != imk::Range::notFound) return marked_;
  return selectedRange();
}

std::int64_t TextWindowEditor::replace(imk::Range range, const QString& text, bool underlined) {
  const auto size = length();
  const auto start = std::clamp<std::int64_t>(range.location, 0, size);
  const auto end = std::clamp<std::int64_t>(start + std::max<std::int64_t>(range.length, 0), start, size);
  QTextCursor cursor(document());
  cursor.setPosition(static_cast<int>(start));
  cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
  QTextCharFormat format;
  format.setFontUnderline(underlined);
  cursor.insertText(text, format);
  return start;
}

void TextWindowEditor::insertText(const std::string& text, imk::Range replacement) {
  const auto value = QString::fromStdString(text);
  const auto start = replace(target(replacement), value, false);
  marked_ = {imk::Range::notFound, 0};
  auto cursor = textCursor();
  cursor.setPosition(static_cast<int>(start + value.size()));
  setTextCursor(cursor);
}

void TextWindowEditor::setMarkedText(const std::string& text, imk::Range selection, imk::Range replacement) {
  const auto value = QString::fromStdString(text);
  const auto start = replace(target(replacement), value, true);
  marked_ = value.isEmpty() ? imk::Range{imk::Range::notFound, 0} : imk::Range{start, value.size()};
  const auto inside = std::clamp<std::int64_t>(selection.location, 0, value.size());
  auto cursor = textCursor();
  cursor.setPosition(static_cast<int>(start + inside));
  setTextCursor(cursor);
}

imk::Range TextWindowEditor::selectedRange() {
  const auto cursor = textCursor();
  return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

imk::Range TextWindowEditor::markedRange() { return marked_; }

std::int64_t TextWindowEditor::length() { return std::max(0, document()->characterCount() - 1); }

std::optional<imk::Substring> TextWindowEditor::attributedSubstring(imk::Range range) {
  const auto size = length();
  if (range.location == imk::Range::notFound || range.location < 0 || range.location > size) return std::nullopt;
  const auto count = std::min(std::max<std::int64_t>(range.length, 0), size - range.location);
  const auto text = toPlainText().mid(static_cast<int>(range.location), static_cast<int>(count));
  return imk::Substring{text.size(), text.toStdString()};
}

std::optional<std::string> TextWindowEditor::bundleIdentifier() { return std::string(QUILLIX_APP_ID_PREFIX ".text-window"); }

std::optional<imk::Rect> TextWindowEditor::caretRectangle(std::int64_t position) {
  QTextCursor cursor(document());
  cursor.setPosition(static_cast<int>(std::clamp<std::int64_t>(position, 0, length())));
  const auto local = cursorRect(cursor);
  const auto topLeft = viewport()->mapToGlobal(local.topLeft());
  const ScreenRect down{double(topLeft.x()), double(topLeft.y()), double(std::max(local.width(), 1)),
                        double(local.height())};
  const auto up = flippedVertically(down, currentScreenFrames().primaryHeight);
  return imk::Rect{up.x, up.y, up.width, up.height};
}

std::optional<imk::Rect> TextWindowEditor::lineHeightRectangle(std::int64_t index) {
  const auto origin = marked_.location != imk::Range::notFound ? marked_.location : textCursor().position();
  return caretRectangle(origin + index);
}

std::optional<imk::Rect> TextWindowEditor::firstRectangle(imk::Range range) {
  if (range.location == imk::Range::notFound) return std::nullopt;
  return caretRectangle(range.location);
}

QString TextWindowEditor::markedText() const {
  if (marked_.location == imk::Range::notFound) return {};
  return toPlainText().mid(static_cast<int>(marked_.location), static_cast<int>(marked_.length));
}

}  // namespace quillix
