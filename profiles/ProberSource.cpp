#include "profiles/ProberSource.h"

#include "engine/FFmpegVCL.h"

namespace kx {

namespace {

// What a read aside owns: its thread may outlive the add that asked for it.
struct TReadAside {
    std::unique_ptr<TAVProbe> Probe = std::make_unique<TAVProbe>();
    bool Opened = false;
};

} // namespace

TCustomAVProbe& TProberSource::Probe() const {
    return engine_ != nullptr ? *engine_->Prober() : *probe_;
}

bool TProberSource::Open(const std::string& fileName) {
    cancelled_ = false;
    if (runAside_ && engine_ != nullptr)
        return OpenAside(fileName);
    return Probe().Open(fileName, "");
}

// A read the user cancels is left to its thread, which owns its prober.
bool TProberSource::OpenAside(const std::string& fileName) {
    auto read = std::make_shared<TReadAside>();
    if (!runAside_([read, fileName] { read->Opened = read->Probe->Open(fileName, ""); })) {
        cancelled_ = true;
        return false;
    }
    const bool opened = read->Opened;
    engine_->AdoptProber(std::move(read->Probe));
    return opened;
}

std::string TProberSource::LastError() const {
    return Probe().LastError();
}

TFrameSize TProberSource::VideoSize() {
    // Asked only when there is a video stream: the query logs an error otherwise.
    TVideoStreamInfo info;
    TCustomAVProbe& probe = Probe();
    if (probe.FirstVideoStream() < 0 || !probe.GetVideoStreamInfo(-1, info))
        return {};
    return {info.Width > 0 ? info.Width : 0, info.Height > 0 ? info.Height : 0};
}

} // namespace kx
