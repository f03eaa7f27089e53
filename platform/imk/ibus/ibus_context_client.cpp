#include "platform/imk/ibus/ibus_context_client.h"

#include <algorithm>
#include <exception>

#include "platform/text/utf16.h"

namespace quillix::imk {
namespace {

// Evdev codes of the arrow keys, as IBus forwards them.
constexpr guint leftKeyCode = 105;
constexpr guint rightKeyCode = 106;

guint chars(std::u16string_view units) { return static_cast<guint>(text::scalarCount(units)); }

// None for text that is not well-formed UTF-8, which no client is sent.
std::optional<std::u16string> unitsOf(const std::string& text) {
  try {
    return text::utf16(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

IBusContextClient::IBusContextClient(IBusEngine* engine, const IBusContextState& state, std::string clientName)
    : engine_(engine), state_(state), clientName_(std::move(clientName)) {}

void IBusContextClient::replaceSurrounding(const std::string& text, std::size_t cursor, std::size_t anchor) {
  auto units = unitsOf(text);
  reported_ = units.has_value();
  if (!units) return;
  text_ = std::move(*units);
  const std::size_t at = text::unitOffset(text_, cursor);
  const std::size_t other = text::unitOffset(text_, anchor);
  selectionStart_ = std::min(at, other);
  selectionEnd_ = std::max(at, other);
}

void IBusContextClient::markedTextCommittedByIBus() {
  if (marked_.empty()) return;
  text_ = document();
  selectionStart_ = selectionEnd_ = selectionStart_ + marked_.size();
  marked_.clear();
  markedCursor_ = 0;
}

bool IBusContextClient::readable() const { return reported_ && (state_.capabilities & IBUS_CAP_SURROUNDING_TEXT) != 0; }

std::u16string IBusContextClient::document() const {
  if (marked_.empty()) return text_;
  return text_.substr(0, selectionStart_) + marked_ + text_.substr(selectionEnd_);
}

std::size_t IBusContextClient::caret() const {
  return marked_.empty() ? selectionEnd_ : selectionStart_ + markedCursor_;
}

void IBusContextClient::showMarked() {
  const std::string shown = text::utf8(marked_);
  IBusText* text = ibus_text_new_from_string(shown.c_str());
  if (!marked_.empty()) ibus_text_append_attribute(text, IBUS_ATTR_TYPE_UNDERLINE, IBUS_ATTR_UNDERLINE_SINGLE, 0, chars(marked_));
  // In commit mode IBus puts the shown text into its own field at focus-out
  // and reset, before the engine hears of them.
  ibus_engine_update_preedit_text_with_mode(engine_, text, chars(std::u16string_view(marked_).substr(0, markedCursor_)),
                                            marked_.empty() ? FALSE : TRUE, IBUS_ENGINE_PREEDIT_COMMIT);
}

void IBusContextClient::deleteUnits(std::size_t start, std::size_t end) {
  const std::size_t at = caret();
  const std::u16string_view units(text_);
  const gint offset = start < at ? -static_cast<gint>(chars(units.substr(start, at - start)))
                                 : static_cast<gint>(chars(units.substr(at, start - at)));
  ibus_engine_delete_surrounding_text(engine_, offset, chars(units.substr(start, end - start)));
  text_.erase(start, end - start);
  std::size_t moved = at;
  if (at >= end) {
    moved = at - (end - start);
  } else if (at > start) {
    moved = start;
  }
  selectionStart_ = selectionEnd_ = moved;
}

void IBusContextClient::moveCaretTo(std::size_t position) {
  const std::size_t at = caret();
  const std::u16string_view units(text_);
  const bool back = position < at;
  const guint steps = back ? chars(units.substr(position, at - position)) : chars(units.substr(at, position - at));
  for (guint i = 0; i < steps; ++i) {
    ibus_engine_forward_key_event(engine_, back ? IBUS_KEY_Left : IBUS_KEY_Right, back ? leftKeyCode : rightKeyCode, 0);
  }
  selectionStart_ = selectionEnd_ = position;
}

void IBusContextClient::endMarking() {
  if (marked_.empty()) return;
  marked_.clear();
  markedCursor_ = 0;
  showMarked();
}

bool IBusContextClient::placeAt(Range replacement) {
  // Positions are only known in a document the client reported.
  if (!readable() || replacement.location < 0) return false;
  const auto start = std::min<std::size_t>(static_cast<std::size_t>(replacement.location), text_.size());
  const auto end = std::min<std::size_t>(
      start + static_cast<std::size_t>(std::max<std::int64_t>(replacement.length, 0)), text_.size());
  if (end > start) {
    deleteUnits(start, end);
  } else if (start != caret()) {
    moveCaretTo(start);
  }
  return true;
}

void IBusContextClient::insertText(const std::string& text, Range replacement) {
  if (held_) return;
  auto converted = unitsOf(text);
  if (!converted) return;
  auto& units = *converted;
  endMarking();
  if (replacement.location != Range::notFound && !placeAt(replacement)) return;
  text_.replace(selectionStart_, selectionEnd_ - selectionStart_, units);
  selectionStart_ = selectionEnd_ = selectionStart_ + units.size();
  if (!text.empty()) ibus_engine_commit_text(engine_, ibus_text_new_from_string(text.c_str()));
}

void IBusContextClient::setMarkedText(const std::string& text, Range selection, Range replacement) {
  if (held_) return;
  auto converted = unitsOf(text);
  if (!converted) return;
  auto& units = *converted;
  if (replacement.location != Range::notFound) {
    endMarking();
    if (!placeAt(replacement)) return;
  }
  if (units.empty() && marked_.empty()) return;
  marked_ = std::move(units);
  markedCursor_ = static_cast<std::size_t>(std::clamp<std::int64_t>(
      selection.location == Range::notFound ? static_cast<std::int64_t>(marked_.size()) : selection.location, 0,
      static_cast<std::int64_t>(marked_.size())));
  showMarked();
}

Range IBusContextClient::selectedRange() {
  if (!marked_.empty()) return {static_cast<std::int64_t>(selectionStart_ + markedCursor_), 0};
  return {static_cast<std::int64_t>(selectionStart_), static_cast<std::int64_t>(selectionEnd_ - selectionStart_)};
}

Range IBusContextClient::markedRange() {
  if (marked_.empty()) return {};
  return {static_cast<std::int64_t>(selectionStart_), static_cast<std::int64_t>(marked_.size())};
}

std::int64_t IBusContextClient::length() { return static_cast<std::int64_t>(document().size()); }

std::optional<Substring> IBusContextClient::attributedSubstring(Range range) {
  if (!readable()) return std::nullopt;
  const auto whole = document();
  if (range.location == Range::notFound || range.location < 0 || range.length < 0 ||
      static_cast<std::size_t>(range.location) > whole.size()) {
    return std::nullopt;
  }
  const auto start = static_cast<std::size_t>(range.location);
  const auto count = std::min(static_cast<std::size_t>(range.length), whole.size() - start);
  return Substring{static_cast<std::int64_t>(count), text::utf8(std::u16string_view(whole).substr(start, count))};
}

std::optional<std::string> IBusContextClient::bundleIdentifier() {
  if (clientName_.empty()) return std::nullopt;
  return clientName_;
}

std::optional<Rect> IBusContextClient::lineHeightRectangle(std::int64_t) { return state_.caret; }

std::optional<Rect> IBusContextClient::firstRectangle(Range) { return state_.caret; }

bool IBusContextClient::secureEventInput() {
  return state_.purpose == IBUS_INPUT_PURPOSE_PASSWORD || state_.purpose == IBUS_INPUT_PURPOSE_PIN;
}

}  // namespace quillix::imk
