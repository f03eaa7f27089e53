#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/bytes.h"

namespace quillix {

// Brackets and quotes typed with their closing partner, and the deletion of
// a pair left empty by the very next BackSpace. What the deletion must find
// is kept as digests only, never as client text.
struct SymbolPairing {
  SymbolPairing() = delete;

  struct Plan {
    std::string text;
    // UTF-16 units the caret goes back after the insertion.
    std::int64_t caretBack = 0;
  };

  // The client around an empty caret: characters are user-perceived ones.
  struct EditContext {
    std::string document;
    std::optional<std::int64_t> position;
    std::string before;  // up to 16 characters
    std::string after;   // up to 16 characters
  };

  struct ContextProof {
    explicit ContextProof(const EditContext& context);

    std::string document;
    std::optional<std::int64_t> position;
    Bytes beforeDigest;
    Bytes afterDigest;
    bool beforeEmpty;
    bool afterEmpty;
    friend bool operator==(const ContextProof&, const ContextProof&) = default;
  };

  struct DeletionPlan {
    // The state right after the insertion, caret where it was left.
    ContextProof expected;
    // The caret right after the closing symbol: its position locates the pair.
    ContextProof atEnd;
    std::int64_t pairUTF16Length = 2;
  };

  // The armed deletion of one session. Its generation rises whenever an
  // armed deletion is consumed or dropped, so an arming that raced with
  // either is refused.
  class EmptyPairDeletion {
   public:
    bool arm(const std::string& opening, const Plan& insertion, const std::optional<EditContext>& before,
             std::uint64_t token);
    std::optional<DeletionPlan> consume(const std::optional<EditContext>& context);
    void disarm();

    const std::optional<DeletionPlan>& plan() const { return plan_; }
    std::uint64_t generation() const { return generation_; }

   private:
    std::optional<DeletionPlan> plan_;
    std::uint64_t generation_ = 0;
  };

  static constexpr std::size_t contextCharacters = 16;

  // Opening symbol to closing symbol.
  static const std::map<std::string, std::string>& pairs();
  static Plan plan(const std::string& typed, bool autoPair, bool caretInside);
  // The last or first `contextCharacters` characters of a text.
  static std::string lastCharacters(const std::string& text);
  static std::string firstCharacters(const std::string& text);
};

}  // namespace quillix
