#pragma once

#include <exception>
#include <string>

namespace quillix {

// What the user asked for, so that its failure says so.
enum class DeviceSyncActionKind { refresh, groupCreation, joining, invitation, synchronization, removal, leaving, cloudLearning };

// The status line's text for a background cycle that failed while pairing
// was in progress.
std::string backgroundFailureText(const std::exception_ptr& failure);

// The status line's text for background synchronisation that kept failing.
std::string lastingSyncFailureText(const std::exception_ptr& failure);

// The status line's text for a user action of `kind` that failed.
std::string actionFailureText(DeviceSyncActionKind kind, const std::exception_ptr& failure);

// The status line's notice that live clipboard met clips it can never open.
inline constexpr const char* kUnopenedClipsText = "有共享的剪贴内容无法打开，已跳过";

}  // namespace quillix
