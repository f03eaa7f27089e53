#pragma once

#include <optional>
#include <string>

namespace quillix {

// The pasteboard as the automatic clipboard bridge reads and writes it. Main
// thread only.
class AutomaticClipboardBoard {
 public:
  virtual ~AutomaticClipboardBoard() = default;
  // Whether the pasteboard may be read or written automatically now.
  virtual bool automaticWriteAllowed() const = 0;
  virtual std::optional<std::string> readText() = 0;
  // Whether the text was set.
  virtual bool writeText(const std::string& text) = 0;
};

// The process's general pasteboard. Nothing is read or written under secure
// event input, nor while the pasteboard holds content without plain text (an
// image, files); content its owner marked as a secret is never read.
class NativeAutomaticClipboardBoard final : public AutomaticClipboardBoard {
 public:
  bool automaticWriteAllowed() const override;
  std::optional<std::string> readText() override;
  bool writeText(const std::string& text) override;
};

}  // namespace quillix
