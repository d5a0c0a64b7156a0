/*
 * Implements the queue test harness. AppDirScope points KESTRIX_APP_DIR at a private folder and
 * puts the old value back on destruction. QueueHost answers the queue's add-file questions from
 * its files list and drives an options model through show, adjust and accept. QueueRecorder turns
 * observer callbacks into event texts, counts and per-row percent lists. QueueFixture registers
 * the recorder on the queue and removes it in its destructor; tests add clips through AddFiles,
 * start the queue, then call Pump until the batch is idle, a condition holds or time runs out.
 */
#include "QueueTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "engine/FFmpegVCL.h"
#include "support/TestMedia.h"

namespace kx::test {

AppDirScope::AppDirScope(const std::string& folder) {
    // Remembers any value already set so the destructor can restore it; when the variable was
    // unset, saved_ stays empty and the destructor removes the variable instead.
    if (const char* value = std::getenv("KESTRIX_APP_DIR"))
        saved_ = value;
    // The folder is made before the variable points at it, so settings files the queue writes land
    // in a folder that exists.
    std::filesystem::create_directories(folder);
    setenv("KESTRIX_APP_DIR", folder.c_str(), 1);
}

AppDirScope::~AppDirScope() {
    if (saved_)
        setenv("KESTRIX_APP_DIR", saved_->c_str(), 1);
    else
        unsetenv("KESTRIX_APP_DIR");
}

QueueHost::QueueHost(TChosenOptions& chosen, std::string outputFolder)
    : outputFolder_(std::move(outputFolder)), model_(chosen) {}

// Only the first listed file is returned; with no files the single-file dialog counts as
// cancelled.
bool QueueHost::ChooseFile(std::string& path) {
    if (files.empty())
        return false;
    path = files.front();
    return true;
}

bool QueueHost::ChooseFiles(std::vector<std::string>& paths) {
    paths = files;
    return !paths.empty();
}

bool QueueHost::RunChooser() {
    // The host's profile is written into the chosen options before Show, so the window is filled
    // from that profile; adjust then edits the filled model, and accepted runs only when Accept
    // reports the options accepted.
    model_.Chosen().ChosenProfile = profile;
    model_.SetOutputFolder(outputFolder_);
    model_.Show();
    if (adjust)
        adjust(model_);
    if (!model_.Accept().Accepted)
        return false;
    if (accepted)
        accepted(model_.Chosen());
    return true;
}

void QueueRecorder::RowChanged(int row, bool progress) {
    // Counts rsConverting rows on every change, progress or not, so mostConverting keeps the peak:
    // two rows converting at once sets it to 2 even if later calls see only one.
    int converting = 0;
    for (const TBatchRow& data : queue_.Rows())
        converting += data.State == rsConverting ? 1 : 0;
    mostConverting = std::max(mostConverting, converting);
    if (!progress)
        return;
    // progressOfRow grows on demand: a first report for row 3 resizes it to 4 lists, leaving rows
    // 0 to 2 empty.
    if (progressOfRow.size() <= static_cast<size_t>(row))
        progressOfRow.resize(static_cast<size_t>(row) + 1);
    progressOfRow[static_cast<size_t>(row)].push_back(queue_.Row(row).Percent);
}

void QueueRecorder::RowEnded(int row, const TTerminateInfo& info) {
    // Completed wins over Failed; a row that is neither is recorded as stopped, e.g. "2:stopped".
    const char* how = info.Completed ? "completed" : info.Failed ? "failed" : "stopped";
    ends.push_back(std::to_string(row) + ":" + how);
}

QueueFixture::QueueFixture() {
    // Libraries must be loaded before any clip is generated; LoadLibrariesOrDie throws otherwise.
    LoadLibrariesOrDie();
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(dir.File("src"));
    // Registered here and removed in the destructor body, which runs before the queue member is
    // destroyed.
    queue.AddObserver(&recorder);
    // Reports every 100 ms, so short clips are seen running.
    queue.Engine().SetProgressInterval(100);
}

QueueFixture::~QueueFixture() {
    queue.RemoveObserver(&recorder);
}

std::string QueueFixture::Clip(const std::string& name, double seconds) {
    TestMediaSpec spec = H264AacMp4(seconds);
    const std::string path = dir.File("src/" + name);
    MakeTestMedia(path, spec);
    return path;
}

void QueueFixture::AddFiles(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        // Each file gets its own single-file dialog answer, and AddOneFile must report exactly one
        // row; ASSERT_EQ returns from this helper only, so the caller keeps running after a
        // failure.
        host.files = {file};
        ASSERT_EQ(queue.AddOneFile(host), 1) << file;
    }
}

std::vector<std::string> QueueFixture::SourcesOfRows() const {
    std::vector<std::string> names;
    for (const TBatchRow& row : queue.Rows())
        names.push_back(std::filesystem::path(row.SourceFile).filename().string());
    return names;
}

std::vector<std::string> QueueFixture::SourcesOfSlots() const {
    std::vector<std::string> names;
    // Stops at the first slot not marked smFull, so only the leading run of full slots is listed.
    for (int slot = 0; slot < TaskSlotCount && queue.Slots()[slot].Mark == smFull; ++slot)
        names.push_back(
            std::filesystem::path(queue.Slots()[slot].Input.FileName).filename().string());
    return names;
}

std::vector<std::string> QueueFixture::States() const {
    std::vector<std::string> states;
    for (const TBatchRow& row : queue.Rows())
        states.push_back(RowStateText(row.State));
    return states;
}

TBatchSettings QueueFixture::Settings(int simultaneous) const {
    TBatchSettings settings;
    settings.OutputFolder = out;
    settings.SimultaneousFiles = simultaneous;
    return settings;
}

bool QueueFixture::Pump(const std::function<bool()>& until, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // An idle phase ends the wait even when until never held; the condition is checked again
        // after each WaitAndProcess(20) step.
        if (queue.Phase() == bpIdle || (until && until()))
            return true;
        mainThread.dispatcher.WaitAndProcess(20);
    }
    return false;
}

} // namespace kx::test
