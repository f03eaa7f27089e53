#pragma once

// Object names of the devices pages' controls: the three that other tools
// rely on, then the stable names of ours that tests find the rest by.
namespace quillix::device_sync_ids {

inline constexpr const char* cloudLearning = "sync-cloud-learning";
inline constexpr const char* clipboard = "sync-clipboard";
inline constexpr const char* quickPairCode = "quick-pair-code";

// The page.
inline constexpr const char* page = "mac-device-sync-view";
inline constexpr const char* connectSection = "devices-connect-section";
inline constexpr const char* server = "devices-server";
inline constexpr const char* create = "devices-create-group";
inline constexpr const char* accessCode = "devices-access-code";
inline constexpr const char* join = "devices-join";
inline constexpr const char* importImage = "devices-import-qr-image";
inline constexpr const char* groupSection = "devices-group-section";
inline constexpr const char* count = "devices-count";
inline constexpr const char* invite = "devices-invite";
inline constexpr const char* manageHint = "devices-manage-hint";
inline constexpr const char* leave = "devices-leave";
inline constexpr const char* syncSection = "devices-sync-section";
inline constexpr const char* learning = "sync-learning";
inline constexpr const char* cloudPhase = "sync-cloud-phase";
inline constexpr const char* preparing = "sync-clipboard-preparing";
inline constexpr const char* syncNow = "sync-now";
inline constexpr const char* verifySection = "devices-verify-section";
inline constexpr const char* verificationCode = "devices-verification-code";
inline constexpr const char* confirmCode = "devices-confirm-code";
inline constexpr const char* retryConfirm = "devices-retry-confirm";
inline constexpr const char* fetchCode = "devices-fetch-code";
inline constexpr const char* resendJoin = "devices-resend-join";
inline constexpr const char* otherInvitation = "devices-other-invitation";
inline constexpr const char* departed = "devices-departed";
inline constexpr const char* progress = "devices-progress";
inline constexpr const char* status = "devices-status";
inline constexpr const char* leaveConfirmation = "devices-leave-confirmation";
inline constexpr const char* imageDialog = "devices-image-dialog";

// The pairing wait section.
inline constexpr const char* waitSection = "pairing-wait-section";
inline constexpr const char* waitTitle = "pairing-wait-title";
inline constexpr const char* waitDeadline = "pairing-wait-deadline";
inline constexpr const char* waitRetry = "pairing-wait-retry";
inline constexpr const char* waitCancel = "pairing-wait-cancel";
inline constexpr const char* waitRestart = "pairing-wait-restart";

// The member list; a row's name ends in its device's UUID text.
inline constexpr const char* memberSection = "device-members";
inline constexpr const char* memberRowPrefix = "device-member-";
inline constexpr const char* memberSymbol = "device-member-symbol";
inline constexpr const char* memberName = "device-member-name";
inline constexpr const char* memberState = "device-member-state";
inline constexpr const char* memberRemove = "device-member-remove";
inline constexpr const char* membersLoading = "device-members-loading";
inline constexpr const char* removeConfirmation = "device-remove-confirmation";

// The invitation sheet.
inline constexpr const char* invitation = "device-invitation";
inline constexpr const char* invitationProgress = "invitation-generating";
inline constexpr const char* invitationNone = "invitation-none";
inline constexpr const char* invitationExpired = "invitation-expired";
inline constexpr const char* qrImage = "invitation-qr";
inline constexpr const char* countdown = "invitation-countdown";
inline constexpr const char* invitationHint = "invitation-hint";
inline constexpr const char* regenerate = "invitation-regenerate";
inline constexpr const char* withdraw = "invitation-withdraw";
inline constexpr const char* done = "invitation-done";
inline constexpr const char* invitationStatus = "invitation-status";

}  // namespace quillix::device_sync_ids
