// The built kestrix-cli program run as a child process, with its settings,
// home and output folders in a private temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Subprocess.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"

namespace kx::test {

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class CliRun : public ::testing::Test {
protected:
    void SetUp() override {
        LoadLibrariesOrDie();
        std::filesystem::create_directories(dir.File("app"));
        std::filesystem::create_directories(dir.File("home"));
        // The program keeps its settings beside itself unless told otherwise.
        env = {{"KESTRIX_APP_DIR", dir.File("app")},
               {"HOME", dir.File("home")},
               {"XDG_CONFIG_HOME", dir.File("config")}};
    }

    ProcessResult Cli(std::vector<std::string> args, ProcessOptions options = {}) {
        args.insert(args.begin(), KX_CLI_PATH);
        options.env.insert(env.begin(), env.end());
        return RunProcess(args, options);
    }

    std::string Clip(const std::string& name, double seconds = 2.0) {
        TestMediaSpec spec = H264AacMp4(seconds);
        spec.width = 640;
        spec.height = 480;
        const std::string path = dir.File(name);
        MakeTestMedia(path, spec);
        return path;
    }

    TempDir dir;
    std::map<std::string, std::string> env;
};

} // namespace kx::test
