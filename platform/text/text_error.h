#pragma once

namespace quillix::text {

enum class TextError {
  invalidUtf8,
  libraryFailure,
};

}  // namespace quillix::text
