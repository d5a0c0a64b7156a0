// Converting the files of a request: every file is added as the main window's
// single-file add does it (profile defaults, the request's settings, the
// existing-file naming), the engine tasks are rebuilt as at the start of a
// batch, and the engine runs them on its worker threads while this thread
// receives the progress and end reports.
#pragma once

#include <atomic>
#include <vector>

#include "app/cli/BatchRecords.h"

namespace kx::cli {

struct TRunSettings {
    bool EchoLog = false; // diagnostic log lines to standard error
};

// Needs the media libraries loaded and the request's output folder set. A
// stop request (Ctrl+C) stops the running tasks; files not done by then end
// "stopped". The results follow the order of request.Files. Installs a
// main-thread dispatcher for the calling thread while it runs.
std::vector<TFileResult> RunConversions(const TConvertRequest& request, IBatchObserver& observer,
                                        const std::atomic<bool>& stopRequested,
                                        const TRunSettings& settings = {});

// Adds every file of the request as RunConversions does and estimates what
// each would take (output name, size, time) without converting any: the
// files that could be added end fsCompleted with the estimates, the others
// fsFailed with the reason, as a conversion would tell them.
std::vector<TFileResult> PlanConversions(const TConvertRequest& request, TDryRunTotals& totals,
                                         const TRunSettings& settings = {});

// Checks the request's settings against the profile's choice lists before
// anything is opened; an error text, or empty when they fit.
std::string CheckRequestOptions(const TConvertRequest& request);

} // namespace kx::cli
