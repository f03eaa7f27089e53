#pragma once

#include "kit/archive/activity_error.h"

namespace quillix {

// The queue's refusal of a file that is not one of its own: a database of
// another group or device, or no database of this layout. Callers see
// `storageFailure`; the departure purge, which removes such a file instead
// of emptying it, asks for this type.
class ForeignQueueFileFailure final : public Failure<ActivityError> {
 public:
  ForeignQueueFileFailure() noexcept : Failure(ActivityError::storageFailure) {}
};

}  // namespace quillix
