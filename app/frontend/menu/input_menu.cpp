#include "app/frontend/menu/input_menu.h"

namespace quillix::input_menu {

std::vector<imk::MenuItem> items(bool english, bool refreshEnabled) {
  const auto item = [](std::string_view identifier, const char* title) {
    return imk::MenuItem{std::string(identifier), title, false, false, true};
  };
  std::vector<imk::MenuItem> menu{item(toggleEnglish, "英文输入"),      item(refreshLearning, "更新词库"),
                                  item(openSharedText, "剪贴板同步…"), item(openLexicon, "个人词库…"),
                                  item(openSettings, "输入设置…"),     item(frequencyHelp, "候选词频用法…")};
  menu[0].checkable = true;
  menu[0].checked = english;
  menu[1].enabled = refreshEnabled;
  return menu;
}

}  // namespace quillix::input_menu
