// The format library's context behind a prober, for the core parts that
// share one with it: the engine attaches a prober to each input it opens, the
// player to the file it plays, and the description helpers read it. Not for
// the windows or the command-line program.
#pragma once

#include "probe/AVProbe.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace kx {

struct TCustomAVProbe::TLibraryContext {
    AVFormatContext* Format = nullptr;
};

class TProbeContextAccess {
public:
    static AVFormatContext* Context(const TCustomAVProbe& probe) { return probe.library_->Format; }
    // Describes a context opened by the caller, who keeps it and must Close
    // (or re-attach) the prober before freeing it.
    static void Attach(TCustomAVProbe& probe, AVFormatContext* context);
};

// The analysed format context, or null.
inline AVFormatContext* FormatContextOf(const TCustomAVProbe& probe) {
    return TProbeContextAccess::Context(probe);
}

inline void AttachFormatContext(TCustomAVProbe& probe, AVFormatContext* context) {
    TProbeContextAccess::Attach(probe, context);
}

} // namespace kx
