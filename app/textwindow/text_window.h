#pragma once

#include <functional>
#include <memory>

#include <QToolButton>
#include <QWidget>

#include "app/engine/native_engine.h"
#include "app/frontend/checkpoints/focus_checkpoints.h"
#include "app/frontend/controller/quillix_controller.h"
#include "platform/imk/in_process_host.h"
#include "platform/imk/server.h"

namespace quillix {

class SystemCandidateList;
class TextWindowEditor;

// A window to try the input method in: an editor whose keys go through the
// key table and the in-process host to one controller, and the system
// candidate list under it.
class TextWindow final : public QWidget {
 public:
  static constexpr const char* title = "墨舟输入法";
  static constexpr const char* menuTitle = "输入法菜单";

  struct Environment {
    // Makes each focus's engine; the controller hands its options.
    std::function<std::shared_ptr<NativeEngine>(EngineOptions)> makeEngine;
    FocusCheckpoints* checkpoints = nullptr;
    // Where the input menu opens its pages; null: nowhere.
    SettingsWindowOpener* settingsWindow = nullptr;
    MacCandidatePanel::Environment panel;
  };

  explicit TextWindow(Environment environment, QWidget* parent = nullptr);
  ~TextWindow() override;

  TextWindowEditor& editor() const { return *editor_; }
  // Opens the input menu of the editor's controller.
  QToolButton& menuButton() const { return *menuButton_; }
  SystemCandidateList& systemCandidates() const { return *list_; }
  imk::InProcessHost& host() { return *host_; }
  // The editor's controller.
  std::shared_ptr<QuillixController> controller() const;

 private:
  void fillMenu();

  QToolButton* menuButton_;
  TextWindowEditor* editor_;
  SystemCandidateList* list_;
  std::unique_ptr<imk::Server> server_;
  std::unique_ptr<imk::InProcessHost> host_;
};

}  // namespace quillix
