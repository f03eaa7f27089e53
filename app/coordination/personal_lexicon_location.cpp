#include "app/coordination/personal_lexicon_location.h"

#include "platform/paths/paths.h"

namespace quillix {

std::optional<std::filesystem::path> PersonalLexiconLocation::directory() { return paths::storageFolder(); }

}  // namespace quillix
