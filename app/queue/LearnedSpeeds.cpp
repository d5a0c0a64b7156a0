/*
 * Reads and updates one speed for each profile, kept in an INI file under the Speeds section with
 * the profile number as the key. Each call opens the file again, so SpeedOf sees what Learn wrote
 * last.
 */
#include "app/queue/LearnedSpeeds.h"

#include <cstdlib>

#include "platform/AppSettings.h"
#include "platform/FileUtils.h"
#include "platform/IniFile.h"
#include "platform/StrUtils.h"

namespace kx {
namespace {

constexpr const char* Section = "Speeds";
constexpr double FirstGuessVideo = 1.0;
constexpr double FirstGuessSound = 20.0;

double Stored(const TIniFile& file, int profile) {
    const std::string text = file.ReadString(Section, std::to_string(profile), "");
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Text that does not parse, or a value of 0 or less, counts as no stored speed (-1).
    return end != text.c_str() && value > 0 ? value : -1;
}

} // namespace

double TLearnedSpeeds::SpeedOf(int profile, bool video) const {
    const double stored = Stored(TIniFile(fileName_), profile);
    if (stored > 0)
        return stored;
    return video ? FirstGuessVideo : FirstGuessSound;
}

void TLearnedSpeeds::Learn(int profile, int64_t mediaUs, int64_t wallUs) {
    // A missing profile or a zero or negative time is ignored, so a division by zero cannot
    // happen.
    if (profile < 0 || mediaUs <= 0 || wallUs <= 0)
        return;
    TIniFile file(fileName_);
    const double measured = static_cast<double>(mediaUs) / static_cast<double>(wallUs);
    const double stored = Stored(file, profile);
    // Example: a stored 3.0 and a measured 6.0 give 3.0 + 3.0 / 3 = 4.0.
    const double learned = stored > 0 ? stored + (measured - stored) / 3 : measured;
    file.WriteString(Section, std::to_string(profile), Format("%.4f", learned));
}

std::string LearnedSpeedsFileName() {
    return WideExtractFilePath(SettingsFileName()) + "speeds.ini";
}

} // namespace kx
