#include "profiles/ProberSource.h"

namespace kx {

bool TProberSource::Open(const std::string& fileName) {
    return probe_.Open(fileName, "");
}

TFrameSize TProberSource::VideoSize() {
    // Asked only when there is a video stream: the query logs an error otherwise.
    TVideoStreamInfo info;
    if (probe_.FirstVideoStream() < 0 || !probe_.GetVideoStreamInfo(-1, info))
        return {};
    return {info.Width > 0 ? info.Width : 0, info.Height > 0 ? info.Height : 0};
}

} // namespace kx
