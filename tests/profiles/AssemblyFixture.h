// A main window in miniature: chosen options, the options model, the slots,
// fake engine, prober and window, over a private folder of source files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "AssemblyFakes.h"
#include "profiles/OptionsModel.h"
#include "profiles/TaskAssembly.h"
#include "support/TestEnv.h"

namespace kx::test {

class AssemblyFixture : public ::testing::Test {
protected:
    AssemblyFixture() {
        out = dir.File("out");
        std::filesystem::create_directories(out);
        std::filesystem::create_directories(dir.File("src"));
        host.outputFolder = out;
        host.onPrepareClip = [this](bool enabled) { model.PrepareClipOption(enabled); };
        model.SetOutputFolder(out);
    }

    // An (empty) source file; the fake prober takes any file.
    std::string Source(const std::string& name) {
        const std::string path = dir.File("src/" + name);
        WriteFile(path, "");
        return path;
    }
    std::string OutFile(const std::string& name) const { return out + "/" + name; }
    void Touch(const std::string& path) { WriteFile(path, "x"); }

    // The catalogue picks `profile`; the options window is filled and adjusted, then accepted.
    void UseProfile(int profile, std::function<void(TOptionsModel&)> adjust = {}) {
        host.chooser = [this, profile, adjust] {
            chosen.ChosenProfile = profile;
            model.Show();
            if (adjust)
                adjust(model);
            return model.Accept().Accepted;
        };
    }

    // Adds one file with a profile; the engine task that resulted.
    const FakeEngine::Task& AddOne(const std::string& source, int profile,
                                   std::function<void(TOptionsModel&)> adjust = {}) {
        host.fileToChoose = source;
        UseProfile(profile, std::move(adjust));
        EXPECT_EQ(assembly.AddOneFile(), 1);
        return engine.tasks.back();
    }

    TempDir dir;
    std::string out;
    TChosenOptions chosen;
    TOptionsModel model{chosen};
    TTaskSlots slots;
    FakeEngine engine;
    FakeProber prober;
    FakeHost host;
    TTaskAssembly assembly{chosen, slots, engine, prober, host};
};

} // namespace kx::test
