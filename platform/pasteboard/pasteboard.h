#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillix::pasteboard {

inline constexpr const char* plainTextType = "text/plain";

// The system clipboard as the archive and the clipboard bridge read it. Its
// change count grows with every change, this process's own writes included.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;

  virtual std::int64_t changeCount() const = 0;
  // The types of the current content; none for an empty pasteboard.
  virtual std::vector<std::string> types() const = 0;
  bool hasPlainText() const;
  // The plain-text content; none when there is no text.
  virtual std::optional<std::string> plainText() const = 0;
  // Clears the content and sets `text`; whether it was set.
  virtual bool clearAndSet(const std::string& text) = 0;
  // The copying application marked the content as a secret (a password
  // manager's hint), so it must never be recorded anywhere.
  virtual bool concealed() const = 0;
};

// Whether content of these types marks a secret: the password managers'
// hint "x-kde-passwordManagerHint" holding "secret", or the concealed type
// of the Mac's pasteboard. `dataOf` answers the data of one type.
template <typename DataOf>
bool marksConcealed(const std::vector<std::string>& types, DataOf dataOf) {
  for (const std::string& type : types) {
    if (type == "org.nspasteboard.ConcealedType") return true;
    if (type == "x-kde-passwordManagerHint" && dataOf(type) == "secret") return true;
  }
  return false;
}

// The process's general pasteboard: the application installs its own at
// start-up, tests replace it; before that an empty one in memory. A caller
// keeps the one it got for the whole of its work.
std::shared_ptr<Pasteboard> general();
void install(std::shared_ptr<Pasteboard> pasteboard);

}  // namespace quillix::pasteboard
