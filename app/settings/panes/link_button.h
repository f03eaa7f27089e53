#pragma once

#include <QPushButton>

namespace quillix {

// A flat button drawn in the link colour, which follows the window's tint.
class LinkButton final : public QPushButton {
 public:
  explicit LinkButton(const QString& text, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void followLinkColour();
};

}  // namespace quillix
