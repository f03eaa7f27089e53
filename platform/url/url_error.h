#pragma once

namespace quillix {

enum class UrlError { malformed };

}  // namespace quillix
