#pragma once

namespace quillix {

// Who publishes shared learning: a keyboard process (with or without full
// access, with or without remote sync), the application itself, or the
// application publishing local learning only.
class SnapshotPublisher {
 public:
  enum class Kind { keyboard, containingApp, containingAppLocal };

  static SnapshotPublisher keyboard(bool fullAccess, bool remote) {
    return SnapshotPublisher(Kind::keyboard, fullAccess, remote);
  }
  static SnapshotPublisher containingApp() { return SnapshotPublisher(Kind::containingApp, false, false); }
  static SnapshotPublisher containingAppLocal() { return SnapshotPublisher(Kind::containingAppLocal, false, false); }

  Kind kind() const { return kind_; }
  // Only meaningful for a keyboard; false otherwise.
  bool fullAccess() const { return fullAccess_; }
  bool remote() const { return remote_; }

  bool allowsRemoteSync() const { return kind_ == Kind::containingApp || (kind_ == Kind::keyboard && remote_); }

  friend bool operator==(const SnapshotPublisher&, const SnapshotPublisher&) = default;

 private:
  SnapshotPublisher(Kind kind, bool fullAccess, bool remote) : kind_(kind), fullAccess_(fullAccess), remote_(remote) {}

  Kind kind_;
  bool fullAccess_;
  bool remote_;
};

}  // namespace quillix
