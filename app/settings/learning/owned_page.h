#pragma once

#include <memory>

#include <QVBoxLayout>
#include <QWidget>

namespace quillix {

template <typename Model>
struct PageModelHolder {
  std::unique_ptr<Model> owned = std::make_unique<Model>();
};

// A page made fresh with its own model: a view over a model that lives
// exactly as long as the page. The model is a base made before, and ended
// after, the widget whose children hold references to it.
template <typename Model, typename View>
class OwnedPage final : private PageModelHolder<Model>, public QWidget {
 public:
  explicit OwnedPage(QWidget* parent = nullptr) : QWidget(parent), view_(new View(*this->owned, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
  }

  Model& model() const { return *this->owned; }
  View& view() const { return *view_; }

 private:
  View* view_;
};

}  // namespace quillix
