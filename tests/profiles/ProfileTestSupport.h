// Shared set-up of the profile tests: an options model shown for a profile.
#pragma once

#include <string>

#include "profiles/OptionsModel.h"

namespace kx::test {

inline constexpr const char* OutputFolder = "/home/user/Video_Directory";

struct ShownOptions {
    TChosenOptions chosen;
    TOptionsModel model{chosen};

    explicit ShownOptions(int profile, const std::string& source = "/media/clip.avi",
                          TDurationSource duration = {}) {
        chosen.ChosenProfile = profile;
        chosen.SourceFile = source;
        model.SetOutputFolder(OutputFolder);
        model.SetDurationSource(std::move(duration));
        model.Show();
    }

    const TChoiceBoxState& Box(TChoiceBox box) const { return model.Box(box); }
};

// A duration source that reports a fixed length (seconds) for every file.
inline TDurationSource FixedDuration(int64_t seconds) {
    return [seconds](const TInputOptions&) { return seconds * 1000000; };
}

} // namespace kx::test
