#pragma once

#include <QPointer>
#include <QWidget>

namespace quillix {

// The detail side of the settings shell: it gives its content exactly the
// space it has, from the top-leading corner (less only where the content
// cannot grow so far), over the window's background colour.
class SettingsDetailColumn final : public QWidget {
 public:
  explicit SettingsDetailColumn(QWidget* parent = nullptr);

  QWidget* content() const { return content_; }
  // Takes the content; the one before it is deleted.
  void setContent(QWidget* content);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QPointer<QWidget> content_;
};

}  // namespace quillix
