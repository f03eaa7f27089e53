#include "app/textwindow/qt_key_symbols.h"

#include <array>
#include <utility>

#include <QKeyEvent>

#include "platform/imk/key_translation.h"

namespace quillix {
namespace {

constexpr std::array<std::pair<int, std::uint32_t>, 15> editingKeys = {{
    {Qt::Key_Return, 0xFF0D},
    {Qt::Key_Enter, 0xFF8D},
    {Qt::Key_Tab, 0xFF09},
    {Qt::Key_Backspace, 0xFF08},
    {Qt::Key_Escape, 0xFF1B},
    {Qt::Key_CapsLock, 0xFFE5},
    {Qt::Key_PageUp, 0xFF55},
    {Qt::Key_PageDown, 0xFF56},
    {Qt::Key_Left, 0xFF51},
    {Qt::Key_Up, 0xFF52},
    {Qt::Key_Right, 0xFF53},
    {Qt::Key_Down, 0xFF54},
    {Qt::Key_Home, 0xFF50},
    {Qt::Key_End, 0xFF57},
    {Qt::Key_Delete, 0xFFFF},
}};

std::uint32_t maskOf(Qt::KeyboardModifiers modifiers) {
  std::uint32_t mask = 0;
  if (modifiers & Qt::ShiftModifier) mask |= imk::x11Shift;
  if (modifiers & Qt::ControlModifier) mask |= imk::x11Control;
  if (modifiers & Qt::AltModifier) mask |= imk::x11Mod1;
  if (modifiers & Qt::MetaModifier) mask |= imk::x11Mod4;
  return mask;
}

// Keypad digits and operators have symbols of their own.
std::optional<std::uint32_t> keypadSymbol(int key) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return 0xFFB0 + static_cast<std::uint32_t>(key - Qt::Key_0);
  switch (key) {
    case Qt::Key_Period: return 0xFFAE;
    case Qt::Key_Asterisk: return 0xFFAA;
    case Qt::Key_Plus: return 0xFFAB;
    case Qt::Key_Minus: return 0xFFAD;
    case Qt::Key_Slash: return 0xFFAF;
    case Qt::Key_Equal: return 0xFFBD;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<X11Key> x11KeyOf(const QKeyEvent& event) {
  const auto modifiers = maskOf(event.modifiers());
  const int key = event.key();
  for (const auto& [qtKey, symbol] : editingKeys) {
    if (qtKey == key) return X11Key{symbol, modifiers};
  }
  if (event.modifiers() & Qt::KeypadModifier) {
    if (const auto symbol = keypadSymbol(key)) return X11Key{*symbol, modifiers};
  }
  // Printable ASCII: the typed character, or with Control (which types a
  // control character) the key's own letter.
  const auto text = event.text();
  if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x7F) {
    return X11Key{text[0].unicode(), modifiers};
  }
  if (key >= 0x20 && key < 0x7F) {
    auto symbol = static_cast<std::uint32_t>(key);
    if (symbol >= 'A' && symbol <= 'Z' && !(event.modifiers() & Qt::ShiftModifier)) symbol += 'a' - 'A';
    return X11Key{symbol, modifiers};
  }
  return std::nullopt;
}

}  // namespace quillix
