#include "app/coordination/personal_lexicon_location.h"

#include "app/coordination/pinyin_syllable_list.h"
#include "platform/paths/paths.h"

namespace quillix {

std::optional<std::filesystem::path> PersonalLexiconLocation::directory() { return paths::storageFolder(); }

std::set<std::string> PersonalLexiconLocation::syllables() {
  const std::optional<std::filesystem::path> resources = paths::resourcesFolder();
  return resources ? syllables(*resources) : std::set<std::string>{};
}

std::set<std::string> PersonalLexiconLocation::syllables(const std::filesystem::path& resources) {
  return pinyin_syllable_list::read(resources / "semantic" / pinyin_syllable_list::fileName)
      .value_or(std::set<std::string>{});
}

}  // namespace quillix
