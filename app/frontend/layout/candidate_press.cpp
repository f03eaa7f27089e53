#include "app/frontend/layout/candidate_press.h"

#include <cmath>

namespace quillix {

bool CandidatePress::near(double pointX, double pointY) const {
  return std::hypot(pointX - x, pointY - y) <= kLargestTravel;
}

}  // namespace quillix
