// The command line of kestrix-cli.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/cli/BatchRecords.h"

namespace kx::cli {

enum TCliCommand { ccHelp, ccListProfiles, ccShowProfile, ccInfo, ccConvert };

struct TCliArgs {
    TCliCommand Command = ccHelp;
    int Profile = 0;                // --show-profile N, -p N
    std::vector<std::string> Files; // --info FILE..., -p N FILE...
    bool OutputFolderGiven = false; // --out DIR
    bool ThreadsGiven = false;      // --threads N (else the settings file's count)
    TConvertRequest Request;        // what -p converts
    bool Json = false;
    bool Verbose = false;
    bool AcceptDamaged = false; // --accept-damaged: an input that ended early still counts as done
};

struct TParseResult {
    TCliArgs Args;
    std::string Error; // a usage error; empty when the command line is sound
    bool Ok() const { return Error.empty(); }
};

// Parses the arguments after the program name.
TParseResult ParseCliArgs(const std::vector<std::string>& arguments);

// "HH:MM:SS-HH:MM:SS" into the six time fields (digits only, any count of
// them per field); false for anything else.
bool ParseClipRange(std::string_view text, std::array<std::string, TimeFieldCount>& fields);

std::string UsageText(std::string_view program);

} // namespace kx::cli
