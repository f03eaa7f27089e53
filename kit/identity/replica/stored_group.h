#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/identity/envelope/replay_ledger.h"
#include "kit/identity/membership/membership_anchor.h"
#include "kit/identity/membership/signed_membership.h"
#include "kit/identity/pairing/group_setup.h"
#include "kit/identity/replica/received_clipboard.h"
#include "kit/learning/model/learning_model.h"
#include "platform/bytes.h"
#include "platform/json/json.h"

namespace quillix {

// The replica's record of one group, sealed with kind "group" under its
// group id: trust root, current statement and key, the learning merged from
// the group, the replay ledger of the epoch and the received clipboard items.
// Only the replica store uses it.
struct StoredGroup {
  MembershipAnchor anchor;
  SignedMembership membership;
  Bytes master;
  LearningModel learning;
  ReplayLedger ledger;
  std::vector<ReceivedClipboard> clipboard;

  // A fresh record of `setup`: empty "expanded-10000" learning, no windows,
  // no items.
  static StoredGroup fresh(const GroupSetup& setup);

  // The verified setup: `master` of 32 bytes (else
  // Failure<ReplicaStoreError>(corrupt)), the statement verified against the
  // anchor.
  GroupSetup setup() const;

  // The record's JSON text, written and read as it streams by: the learning
  // is most of it and never becomes a tree. Over SealedRecord's limit the
  // writer stops with Failure<ReplicaStoreError>(quota).
  std::string toText() const;
  static StoredGroup fromText(std::string_view text);
};

}  // namespace quillix
