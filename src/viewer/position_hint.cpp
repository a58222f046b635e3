#include "viewer/position_hint.h"

namespace vv {

std::string positionHintText(const std::string& hint, int position) {
  return hint + "\nPosition: " + std::to_string(position);
}

}  // namespace vv
