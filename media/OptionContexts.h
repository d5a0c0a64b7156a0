// Template contexts that hold generic library option values for the engine.
#pragma once

#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct SwsContext;

namespace kx {

constexpr int OptionMediaTypes = 5; // video, audio, data, subtitle, attachment

struct TOptionContexts {
    std::vector<std::string> Names; // names of the generic options set so far, in order
    AVCodecContext* Codec[OptionMediaTypes] = {};
    AVFormatContext* Format = nullptr;
    SwsContext* Scaler = nullptr;
};

// The option flag of each media type's template (video 16, audio 8, data 0, subtitle 32, attachment 0).
int OptionTypeFlag(int mediaType);

void AllocOptionContexts(TOptionContexts& contexts, int scalerFlags);
void FreeOptionContexts(TOptionContexts& contexts);
// Sets a generic option on the templates that know it; false when no option
// of that name exists or the value was refused.
bool SetDefaultOption(TOptionContexts& contexts, const std::string& name, const std::string& value);
// The "sws_flags" value of the scaler template, or `fallback` without one.
int ScalerFlags(const TOptionContexts& contexts, int fallback);
// Copies every listed option whose flags contain all of `flags` from source to target.
void CopyContextOptions(void* target, void* source, int flags,
                        const std::vector<std::string>& names);

} // namespace kx
