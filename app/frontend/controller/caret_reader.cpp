#include "app/frontend/controller/caret_reader.h"

#include <cmath>

namespace quillix {
namespace {

imk::Rect standardised(imk::Rect rect) {
  if (rect.width < 0) {
    rect.x += rect.width;
    rect.width = -rect.width;
  }
  if (rect.height < 0) {
    rect.y += rect.height;
    rect.height = -rect.height;
  }
  return rect;
}

bool accepted(const std::optional<imk::Rect>& rect, imk::Rect& caret) {
  if (!rect || !validCaretRectangle(*rect)) return false;
  caret = standardised(*rect);
  return true;
}

}  // namespace

bool validCaretRectangle(const imk::Rect& rect) {
  if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
      !std::isfinite(rect.height)) {
    return false;
  }
  const auto height = std::fabs(rect.height);
  return std::fabs(rect.width) <= 2048 && height >= 1 && height <= 512 && !(rect.x == 0 && rect.y == 0);
}

bool QXReadIMKCaret(imk::TextClient* client, imk::Rect& caret) {
  caret = {};
  if (!client) return false;
  if (accepted(client->lineHeightRectangle(0), caret)) return true;
  auto location = client->markedRange().location;
  if (location == imk::Range::notFound) location = client->selectedRange().location;
  if (location == imk::Range::notFound) return false;
  return accepted(client->firstRectangle({location, 0}), caret);
}

}  // namespace quillix
