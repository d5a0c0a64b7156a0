// The speed each profile reaches on this machine (media time converted per
// wall-clock time), learned as tasks complete and kept between runs in
// "speeds.ini" beside the settings file.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

class TLearnedSpeeds {
public:
    explicit TLearnedSpeeds(std::string fileName) : fileName_(std::move(fileName)) {}

    // The learned speed; before any, a first guess: sound alone converts far
    // faster than real time, pictures about at it.
    double SpeedOf(int profile, bool video) const;
    // A task of `profile` converted `mediaUs` in `wallUs`: the figure moves a
    // third of the way towards it (the first one is taken as it is).
    void Learn(int profile, int64_t mediaUs, int64_t wallUs);

private:
    std::string fileName_;
};

// "speeds.ini" in the settings file's folder.
std::string LearnedSpeedsFileName();

} // namespace kx
