/*
 * Builds a fresh record and moves the three kept fields into it, so every other field returns to
 * its initializer (volume "256", bit rates and clip times -1).
 */
#include "profiles/ChosenOptions.h"

#include <utility>

namespace kx {

void ResetChosenOptions(TChosenOptions& chosen) {
    TChosenOptions fresh;
    fresh.SourceFile = std::move(chosen.SourceFile);
    fresh.ChosenProfile = chosen.ChosenProfile;
    fresh.ClipMode = std::move(chosen.ClipMode);
    chosen = std::move(fresh);
}

} // namespace kx
