// The engine component behind the interfaces task assembly and the options
// model use: its task operations, and a second component that reads a
// source's duration for the clip fields.
#pragma once

#include "engine/FFmpegVCL.h"
#include "profiles/AssemblyPorts.h"
#include "profiles/OptionsModel.h"

namespace kx {

class TEngineTasks : public ITaskEngine {
public:
    explicit TEngineTasks(TCustomFFmpegVCL& engine) : engine_(engine) {}

    bool LibrariesLoaded() override { return engine_.LibrariesLoaded(); }
    bool LoadLibraries(const std::string& folder) override { return engine_.LoadLibraries(folder); }
    std::string LastErrorText() const override { return engine_.LastErrorText(); }
    int AddTask(const std::string& fileName, TInputOptions* options) override {
        return engine_.AddTask(fileName, options);
    }
    bool SetOutputFile(int task, const std::string& fileName, TOutputOptions* options) override {
        return engine_.SetOutputFile(task, fileName, options);
    }
    void RemoveTask(int task) override { engine_.RemoveTask(task); }
    void ClearTasks() override { engine_.ClearTasks(); }
    int TaskCount() const override { return engine_.TaskCount(); }

private:
    TCustomFFmpegVCL& engine_;
};

// Reads durations through `engine`, a component used for nothing else (the
// options window owns one): a task is made for the source, its input's
// duration read, and the task list cleared again. A file read before with the
// same input options and not changed since is not opened again. The component must outlive
// the returned source.
TDurationSource EngineDurationSource(TCustomFFmpegVCL& engine);

} // namespace kx
