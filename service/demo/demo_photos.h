#pragma once

#include "demo/demo_catalogue.h"

#include <memory>
#include <string>
#include <string_view>

// A demo photo's version: a digest of what it is drawn from (pattern, colours, seed,
// size) and of the drawing code's revision, so the seed lists photos without drawing them.
[[nodiscard]] std::string demoPhotoVersion(const DemoPhoto& photo);

// The PNG of the demo picture with this version, drawn on its first use while later
// callers wait for that one drawing, then kept for the service's life (there are only
// `demoDrawings()` of them). Null for a version that is no demo picture's.
[[nodiscard]] std::shared_ptr<const std::string> demoPhotoBytes(std::string_view version);
