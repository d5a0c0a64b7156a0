// The engine component's prober as task assembly uses it.
#pragma once

#include <memory>

#include "probe/AVProbe.h"
#include "profiles/AssemblyPorts.h"

namespace kx {

class TCustomFFmpegVCL;

class TProberSource : public ISourceProber {
public:
    // Reads with `probe`, on the calling thread.
    explicit TProberSource(TCustomAVProbe& probe) : probe_(&probe) {}
    // Reads with the engine's prober; with SetRunAside, each read runs with
    // a prober of its own off the calling thread, which the engine then
    // takes as its prober (so that AddTask uses what it read).
    explicit TProberSource(TCustomFFmpegVCL& engine) : engine_(&engine) {}

    // Set for the length of an add; empty: reads on the calling thread.
    void SetRunAside(TRunAside runAside) { runAside_ = std::move(runAside); }

    bool Open(const std::string& fileName) override;
    bool Cancelled() const override { return cancelled_; }
    std::string LastError() const override;
    TFrameSize VideoSize() override;

private:
    TCustomAVProbe& Probe() const;
    bool OpenAside(const std::string& fileName);

    TCustomAVProbe* probe_ = nullptr;
    TCustomFFmpegVCL* engine_ = nullptr;
    TRunAside runAside_;
    bool cancelled_ = false;
};

} // namespace kx
