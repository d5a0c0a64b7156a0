// The video filter chain of an input video stream (FilterGraph.cpp): a
// buffer source, crop and scale from the task's bands and sizes, the "vf"
// text, and a sink that offers exactly the encoder's pixel format.
#pragma once

#include <string>

struct AVFilterContext;

namespace kx {

class TCustomFFmpeg;
struct TFFmpegSettings;
struct TInputStreamState;
struct TOutputStreamState;

class TFilterChainBuilder {
public:
    TFilterChainBuilder(TCustomFFmpeg& task, const TFFmpegSettings& settings)
        : task_(task), s_(settings) {}

    // Builds the chain of `ist` feeding `ost` into ist.Graph and sets the
    // encoder's size from its sink. 0, or -1 with the reason in the task's
    // last error text.
    int Build(TInputStreamState& ist, TOutputStreamState& ost);

private:
    int Failure(const std::string& what, int code);
    int AddEnds(TInputStreamState& ist, TOutputStreamState& ost);
    int AddCropAndScale(TInputStreamState& ist, TOutputStreamState& ost, AVFilterContext*& last);

    TCustomFFmpeg& task_;
    const TFFmpegSettings& s_;
};

// 1 with the next filtered picture in ist.Filtered (timestamp in
// microseconds), or -1 when the chain has none ready.
int TakeFilteredPicture(TInputStreamState& ist);

} // namespace kx
