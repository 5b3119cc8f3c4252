#pragma once

#include "api/json.h"

#include <vector>

// An article's photo entries (`id`, `version`, `label`, `primary`, `position`): its `photos` when
// it lists any, else one entry for the main photo when `photoVersion` is set, else none.
[[nodiscard]] std::vector<Json> itemPhotosList(const Json& article);
// Only a `primary` of true marks the article's main photo.
[[nodiscard]] bool isMainPhoto(const Json& entry);
