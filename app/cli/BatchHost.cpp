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

} // namespace kx::cli
