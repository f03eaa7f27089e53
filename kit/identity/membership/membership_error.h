#pragma once

namespace quillix {

// The error of the membership chain.
enum class MembershipError { malformed, wrongOwner, invalidSignature, rollback, equivocation, notMember };

}  // namespace quillix
