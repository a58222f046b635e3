// The colour of a link's label: the classic 16-colour palette's green
// (#008000) while linked, red when the link failed or was lost, and the
// label's surroundings' text colour while it is neither (off, or waiting).
#pragma once

#include <optional>

class QLabel;

namespace vv {

// linked: true (green), false (red), none (the parent's text colour).
void showLinkLight(QLabel* label, std::optional<bool> linked);

}  // namespace vv
