#pragma once

namespace quillix::bridge::schemas {

// Every schema a session of ours is switched to.
inline constexpr const char* pinyin = "quillix_pinyin";
inline constexpr const char* pinyinPrivate = "quillix_pinyin_private";
inline constexpr const char* pinyinExact = "quillix_pinyin_exact";
inline constexpr const char* nine = "quillix_nine";
inline constexpr const char* ninePrivate = "quillix_nine_private";
inline constexpr const char* nineInitials = "quillix_nine_initials";

inline constexpr const char* all[] = {pinyin, pinyinPrivate, pinyinExact, nine, ninePrivate, nineInitials};

// The schema of a session's input mode and privacy.
inline const char* forMode(bool nineKey, bool privateMode) {
  if (nineKey) return privateMode ? ninePrivate : nine;
  return privateMode ? pinyinPrivate : pinyin;
}

}  // namespace quillix::bridge::schemas
