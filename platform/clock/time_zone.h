#pragma once

#include <string>

namespace quillix {

// The IANA name of the local time zone: TZ when it names one, else the zone
// /etc/localtime links to, else "UTC".
std::string localTimeZoneName();

}  // namespace quillix
