// The engine records of a job, filled from the chosen options.
#pragma once

#include <string>

#include "engine/FFmpegRecords.h"
#include "profiles/ChosenOptions.h"

namespace kx {

// A reset input record for `source`; a ".dat" source (any case) is read as "mpeg".
TInputOptions MakeInputOptions(const std::string& source);

// A reset output record for `fileName` filled from `chosen`: each field only
// where its chosen value says so. `clipDuration` adds the clip length as
// Duration (one file with a clip range).
TOutputOptions MakeOutputOptions(const TChosenOptions& chosen, const std::string& fileName,
                                 bool clipDuration);

// DivX and XviD tags go only into ".avi" outputs; other MPEG-4 outputs get none.
std::string Mpeg4VideoTag(const std::string& chosenTag, const std::string& outputFileKind);

} // namespace kx
