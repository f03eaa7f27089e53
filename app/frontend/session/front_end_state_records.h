#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/encoding/uuid.h"

namespace quillix {

// State of a composition drafted inside the field itself; nothing reads or
// writes it yet.
class InlineComposition {
 public:
  std::optional<encoding::Uuid> document;
  std::string draft;
  bool applying = false;
  std::optional<std::string> before;
  std::optional<std::string> after;
  std::string originalSelection;
  std::string previousDraft;
};

// State of a suggestion to paste shared clipboard text; nothing reads or
// writes it yet.
class MacClipboardSuggestion {
 public:
  struct Item {
    std::int64_t version = 0;
    std::string text;
    bool deferred = false;
    friend bool operator==(const Item&, const Item&) = default;
  };

  std::optional<std::int64_t> observed;
  std::optional<std::int64_t> dismissed;
  std::optional<Item> item;
  std::optional<Item> receiptItem;
  bool receiptApproved = false;
  encoding::Uuid receiptEpoch;
  std::optional<std::string> receiptGeneration;
};

}  // namespace quillix
