// The engine component's prober as task assembly uses it.
#pragma once

#include "probe/AVProbe.h"
#include "profiles/AssemblyPorts.h"

namespace kx {

class TProberSource : public ISourceProber {
public:
    explicit TProberSource(TCustomAVProbe& probe) : probe_(probe) {}

    bool Open(const std::string& fileName) override;
    std::string LastError() const override { return probe_.LastError(); }
    TFrameSize VideoSize() override;

private:
    TCustomAVProbe& probe_;
};

} // namespace kx
