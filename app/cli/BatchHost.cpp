#include "app/cli/BatchHost.h"

#include <cstdio>

#include "app/cli/ChoiceNames.h"
#include "profiles/TaskAssembly.h"

namespace kx::cli {

void TBatchHost::BeginFile(const std::string& file) {
    file_ = file;
    messages_.clear();
    logLines_.clear();
}

std::string TBatchHost::FailureText() const {
    std::string text;
    for (const auto* notes : {&messages_, &logLines_})
        for (const std::string& note : *notes)
            text += (text.empty() ? "" : "; ") + note;
    return text;
}

void TBatchHost::AddLine(const std::string& line) {
    if (echo_ && !line.empty())
        std::fprintf(stderr, "%s\n", line.c_str());
    if (!line.empty() && line != logtext::Stored)
        logLines_.push_back(line);
}

bool TBatchHost::ChooseFile(std::string& path) {
    path = file_;
    return !path.empty();
}

bool TBatchHost::ChooseFiles(std::vector<std::string>& paths) {
    paths = {file_};
    return !file_.empty();
}

// The catalogue and the options window in one step: the request's profile is
// picked, the window filled for the file, the request's settings applied and
// "确定" pressed.
bool TBatchHost::RunChooser() {
    model_.Chosen().ChosenProfile = request_.Profile;
    model_.SetOutputFolder(request_.OutputFolder);
    model_.Show();
    if (std::string error = ApplyRequestOptions(model_, request_); !error.empty()) {
        messages_.push_back(error);
        return false;
    }
    const TAcceptResult accepted = model_.Accept();
    if (!accepted.Accepted && accepted.Message)
        messages_.push_back(accepted.Message->Text);
    return accepted.Accepted;
}

std::string TRecordingTasks::OutputOf(int task) const {
    if (task < 0 || task >= static_cast<int>(outputs_.size()))
        return {};
    return outputs_[static_cast<size_t>(task)];
}

int TRecordingTasks::AddTask(const std::string& fileName, TInputOptions* options) {
    const int task = engine_.AddTask(fileName, options);
    if (task >= 0)
        outputs_.resize(static_cast<size_t>(engine_.TaskCount()));
    return task;
}

bool TRecordingTasks::SetOutputFile(int task, const std::string& fileName,
                                    TOutputOptions* options) {
    const bool done = engine_.SetOutputFile(task, fileName, options);
    if (done && task >= 0 && task < static_cast<int>(outputs_.size()))
        outputs_[static_cast<size_t>(task)] = fileName;
    return done;
}

void TRecordingTasks::RemoveTask(int task) {
    engine_.RemoveTask(task);
    if (task >= 0 && task < static_cast<int>(outputs_.size()))
        outputs_.erase(outputs_.begin() + task);
}

void TRecordingTasks::ClearTasks() {
    engine_.ClearTasks();
    outputs_.clear();
}

} // namespace kx::cli
