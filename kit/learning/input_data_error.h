#pragma once

namespace quillix {

// The one error of every data reader and store.
enum class InputDataError { invalidRecord, incompatibleSchema, oversized, duplicateEntry };

}  // namespace quillix
