#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/engine/personal_reset_access.h"

namespace quillix::testing {

// A personal data reset whose epoch and pending state the test sets. It
// records each local step and tells its observers when the test announces
// a reset.
class ScriptedPersonalReset final : public PersonalResetAccess {
 public:
  struct Applied {
    std::filesystem::path storage;
    std::string epoch;
    std::optional<std::filesystem::path> shared;
  };

  std::string epoch = "initial";
  // Storage folders that still have to apply their epoch.
  std::vector<std::filesystem::path> pending;
  std::vector<Applied> applied;

  std::string generation() override { return epoch; }
  bool needsApply(const std::filesystem::path& storage, const std::string& epochText) override {
    if (epochText == "initial") return false;
    for (const auto& folder : pending)
      if (folder == storage) return true;
    return false;
  }
  void applyLocal(const std::filesystem::path& storage, const std::string& epochText,
                  const std::optional<std::filesystem::path>& shared) override {
    applied.push_back({storage, epochText, shared});
    std::erase(pending, storage);
  }
  encoding::Uuid observe(std::function<void()> handler) override {
    auto token = encoding::Uuid::random();
    observers_.emplace(token.text(), std::move(handler));
    return token;
  }
  void removeObserver(const encoding::Uuid& token) override { observers_.erase(token.text()); }

  std::size_t observerCount() const { return observers_.size(); }
  void announce() {
    const auto observers = observers_;
    for (const auto& [token, handler] : observers) handler();
  }

 private:
  std::map<std::string, std::function<void()>> observers_;
};

}  // namespace quillix::testing
