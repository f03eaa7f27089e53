#include "app/textwindow/text_window.h"

#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/textwindow/qt_key_symbols.h"
#include "app/textwindow/system_candidate_list.h"
#include "app/textwindow/text_window_editor.h"

namespace quillix {

TextWindow::TextWindow(Environment environment, QWidget* parent)
    : QWidget(parent),
      menuButton_(new QToolButton(this)),
      editor_(new TextWindowEditor(this)),
      list_(new SystemCandidateList(this)) {
  setWindowTitle(QString::fromUtf8(title));
  resize(520, 320);
  // The button never takes the focus, so the editor's focus and its
  // session stay while the menu is open.
  menuButton_->setText(QString::fromUtf8(menuTitle));
  menuButton_->setFocusPolicy(Qt::NoFocus);
  menuButton_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(menuButton_);
  menuButton_->setMenu(menu);
  connect(menu, &QMenu::aboutToShow, this, [this] { fillMenu(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(menuButton_, 0, Qt::AlignLeft);
  layout->addWidget(editor_);
  layout->addWidget(list_);

  QuillixController::Environment controllerEnvironment;
  controllerEnvironment.makeEngine = std::move(environment.makeEngine);
  controllerEnvironment.systemCandidates = list_;
  controllerEnvironment.checkpoints = environment.checkpoints;
  controllerEnvironment.settingsWindow = environment.settingsWindow;
  controllerEnvironment.panel = std::move(environment.panel);
  imk::ControllerFactory factory{
      std::string(QuillixController::className),
      [controllerEnvironment](imk::Server&, imk::TextClient* client) -> std::shared_ptr<imk::Controller> {
        return QuillixController::make(client, controllerEnvironment);
      }};
  server_ = std::make_unique<imk::Server>(QUILLIX_APP_ID_PREFIX ".text-window", std::move(factory), list_);
  host_ = std::make_unique<imk::InProcessHost>(*server_);

  editor_->focused = [this] {
    if (host_->focused() != editor_) host_->focus(*editor_);
  };
  editor_->unfocused = [this] { host_->blur(); };
  editor_->keyHandler = [this](QKeyEvent& event) {
    const auto key = x11KeyOf(event);
    if (!key) return false;
    if (host_->focused() != editor_) host_->focus(*editor_);
    return host_->key(key->symbol, key->modifiers);
  };
}

TextWindow::~TextWindow() {
  host_->forget(*editor_);
  host_.reset();
}

void TextWindow::fillMenu() {
  auto& menu = *menuButton_->menu();
  menu.clear();
  for (const auto& item : controller()->menu()) {
    auto* action = menu.addAction(QString::fromStdString(item.title));
    action->setCheckable(item.checkable);
    action->setChecked(item.checked);
    action->setEnabled(item.enabled);
    connect(action, &QAction::triggered, this, [this, identifier = item.identifier] {
      controller()->menuItemChosen(identifier);
    });
  }
}

std::shared_ptr<QuillixController> TextWindow::controller() const {
  return std::static_pointer_cast<QuillixController>(server_->controllerFor(editor_->identity(), editor_));
}

}  // namespace quillix
