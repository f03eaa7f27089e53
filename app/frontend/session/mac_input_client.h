#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/frontend/session/mac_input_anchor.h"
#include "app/frontend/session/symbol_pairing.h"
#include "kit/lexicon/context/surrounding_text.h"

namespace quillix {

// Everything the input session does to the focused field's text. Positions
// count UTF-16 units. Main thread only; nothing throws.
class MacInputClient {
 public:
  virtual ~MacInputClient() = default;

  // Inserts at the caret, replacing any marked text.
  virtual void insert(const std::string& text) = 0;
  // Inserts an opening and a closing symbol, then moves the caret back by
  // caretBack units when the pair is still in place.
  virtual void insertPair(const std::string& text, std::int64_t caretBack) = 0;
  // Shows the text as marked text with the caret at the cursor.
  virtual void mark(const std::string& text, std::int64_t cursor) = 0;
  // The text around the caret (or the marked text).
  virtual std::optional<SurroundingText> surroundingText() = 0;
  // Anchors the text that ends at the caret and must equal expectedSuffix.
  virtual std::optional<MacInputAnchor> correctionAnchor(const std::string& expectedSuffix) = 0;
  // The field around an empty caret, for pairing; none while the field is
  // protected, shows marked text or a selection, or does not answer exactly.
  virtual std::optional<SymbolPairing::EditContext> symbolPairContext() = 0;
  // Removes the pair the plan locates, only while the field still proves
  // the expected state.
  virtual bool deleteSymbolPair(const SymbolPairing::DeletionPlan& plan) = 0;
};

}  // namespace quillix
