#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/imk/menu_item.h"
#include "platform/imk/text_client.h"

namespace quillix::imk {

// An input controller: the input method as one client's host sees it. The
// host calls it on the main thread; a client pointer may be null when the
// host has none at hand.
class Controller {
 public:
  virtual ~Controller() = default;

  // True when the input method consumed the key, false when the
  // application must receive it.
  virtual bool inputText(const std::optional<std::string>& text, std::int64_t keyCode, std::int64_t flags,
                         TextClient* client) = 0;
  virtual void activateServer(TextClient* sender) = 0;
  virtual void deactivateServer(TextClient* sender) = 0;
  virtual void commitComposition(TextClient* sender) = 0;
  // The texts the system candidate panel lists.
  virtual std::vector<std::string> candidates() = 0;
  virtual void candidateSelected(const std::optional<std::string>& text) = 0;
  virtual void candidateSelectionChanged(const std::optional<std::string>&) {}
  virtual std::string composedString() = 0;
  virtual std::string originalString() = 0;
  // The input menu as it stands now, and the choice of one of its items.
  virtual std::vector<MenuItem> menu() { return {}; }
  virtual void menuItemChosen(const std::string&) {}
};

}  // namespace quillix::imk
