#include "app/frontend/session/key_symbols.h"

#include <array>
#include <utility>

#include "platform/text/utf8.h"

namespace quillix::key_symbols {

std::optional<char32_t> singleScalar(const std::optional<std::string>& text) {
  if (!text || text->empty() || !text::isValidUtf8(*text)) return std::nullopt;
  const auto scalars = text::scalars(*text);
  if (scalars.size() != 1) return std::nullopt;
  return scalars.front();
}

std::optional<std::int32_t> translate(std::int64_t keyCode, const std::optional<std::string>& text) {
  static constexpr std::array<std::pair<std::int64_t, std::int32_t>, 11> table = {{
      {36, returnKey}, {76, returnKey}, {49, space}, {51, backSpace}, {53, escape}, {116, pageUp},
      {121, pageDown}, {123, left}, {124, right}, {125, down}, {126, up},
  }};
  for (const auto& [code, symbol] : table) {
    if (code == keyCode) return symbol;
  }
  if (const auto scalar = singleScalar(text)) return static_cast<std::int32_t>(*scalar);
  return std::nullopt;
}

std::optional<std::string> fullWidthMark(std::int32_t keySymbol) {
  static constexpr std::array<std::pair<char, const char*>, 6> marks = {{
      {',', "，"}, {'.', "。"}, {'?', "？"}, {'!', "！"}, {':', "："}, {';', "；"},
  }};
  for (const auto& [key, mark] : marks) {
    if (key == keySymbol) return mark;
  }
  return std::nullopt;
}

}  // namespace quillix::key_symbols
