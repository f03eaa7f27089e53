#include "app/frontend/session/symbol_pairing.h"

#include <limits>
#include <vector>

#include "platform/crypto/sha256.h"
#include "platform/text/unicode.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

constexpr std::int64_t notFound = std::numeric_limits<std::int64_t>::max();

std::string joined(const std::vector<std::string>& characters, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) text += characters[i];
  return text;
}

bool validCaret(const std::optional<std::int64_t>& position) {
  return !position || (*position >= 0 && *position != notFound && *position <= notFound - 3);
}

std::optional<std::int64_t> moved(const std::optional<std::int64_t>& position, std::int64_t by) {
  if (!position) return std::nullopt;
  return *position + by;
}

}  // namespace

const std::map<std::string, std::string>& SymbolPairing::pairs() {
  static const std::map<std::string, std::string> table = {
      {"(", ")"},   {"（", "）"}, {"[", "]"},   {"【", "】"}, {"{", "}"},   {"《", "》"},
      {"〈", "〉"}, {"「", "」"}, {"『", "』"}, {"“", "”"},   {"‘", "’"},   {"\"", "\""},
  };
  return table;
}

SymbolPairing::Plan SymbolPairing::plan(const std::string& typed, bool autoPair, bool caretInside) {
  const auto found = pairs().find(typed);
  if (!autoPair || found == pairs().end()) return {typed, 0};
  const auto closingUnits = static_cast<std::int64_t>(text::utf16Length(found->second));
  return {typed + found->second, caretInside ? closingUnits : 0};
}

std::string SymbolPairing::lastCharacters(const std::string& text) {
  const auto characters = text::graphemes(text);
  const auto from = characters.size() > contextCharacters ? characters.size() - contextCharacters : 0;
  return joined(characters, from, characters.size());
}

std::string SymbolPairing::firstCharacters(const std::string& text) {
  const auto characters = text::graphemes(text);
  return joined(characters, 0, std::min(characters.size(), contextCharacters));
}

SymbolPairing::ContextProof::ContextProof(const EditContext& context)
    : document(context.document),
      position(context.position),
      beforeDigest(crypto::sha256(viewOf(context.before))),
      afterDigest(crypto::sha256(viewOf(context.after))),
      beforeEmpty(context.before.empty()),
      afterEmpty(context.after.empty()) {}

bool SymbolPairing::EmptyPairDeletion::arm(const std::string& opening, const Plan& insertion,
                                           const std::optional<EditContext>& before, std::uint64_t token) {
  plan_.reset();
  const auto found = pairs().find(opening);
  if (token != generation_ || !before || found == pairs().end()) return false;
  const auto& closing = found->second;
  if (text::utf16Length(opening) != 1 || text::utf16Length(closing) != 1) return false;
  if (insertion.text != opening + closing || insertion.caretBack < 0 || insertion.caretBack > 1) return false;
  if (!validCaret(before->position)) return false;

  // Each side is cut from the whole text the client shows after the
  // insertion, so the proof equals what a fresh read of 16 characters gives.
  const EditContext atEnd{before->document, moved(before->position, 2), lastCharacters(before->before + opening + closing),
                          firstCharacters(before->after)};
  const EditContext inside{before->document, moved(before->position, 1), lastCharacters(before->before + opening),
                           firstCharacters(closing + before->after)};
  const ContextProof atEndProof(atEnd);
  plan_ = DeletionPlan{insertion.caretBack == 1 ? ContextProof(inside) : atEndProof, atEndProof, 2};
  return true;
}

std::optional<SymbolPairing::DeletionPlan> SymbolPairing::EmptyPairDeletion::consume(
    const std::optional<EditContext>& context) {
  std::optional<DeletionPlan> result;
  if (plan_ && context && ContextProof(*context) == plan_->expected) result = plan_;
  disarm();
  return result;
}

void SymbolPairing::EmptyPairDeletion::disarm() {
  ++generation_;
  plan_.reset();
}

}  // namespace quillix
