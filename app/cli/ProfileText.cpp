/*
 * Produces the lines for --list-profiles and --show-profile, either as text lines or as one JSON
 * object per line. ProfileListLines walks the catalogue tab by tab and turns each position within
 * a tab into a global profile number with ProfileIndexOf. ProfileDetailLines builds an options
 * model with only the profile chosen, shows it, and reads from it the option set, the media kind,
 * the disc target and the state of each choice list. AddListLines renders one choice list in
 * either form.
 */
#include "app/cli/ProfileText.h"

#include "app/cli/ChoiceNames.h"
#include "app/cli/JsonLine.h"
#include "platform/StrUtils.h"
#include "profiles/ProfileCatalogue.h"

namespace kx::cli {
namespace {

// When LocateProfile cannot find the profile, the caption is empty rather than an error.
std::string TabCaptionOf(int profile) {
    int tab = 0, position = 0;
    if (!LocateProfile(profile, tab, position))
        return {};
    return std::string(ProfileTabs()[static_cast<size_t>(tab)].Caption);
}

// In JSON, one object per list. In text, a header with the name padded to four columns, then one
// line per entry with its zero-based position; the entry whose position equals Selected is marked
// as the default.
void AddListLines(const TChoiceListName& name, const TChoiceBoxState& box, bool json,
                  std::vector<std::string>& lines) {
    if (json) {
        lines.push_back(TJsonLine()
                            .Str("list", name.Name)
                            .Str("label", name.Label)
                            .Bool("enabled", box.Enabled)
                            .Int("default", box.Selected)
                            .Strings("entries", box.Entries)
                            .Text());
        return;
    }
    lines.push_back(Format("%-4s%s%s", std::string(name.Name).c_str(),
                           std::string(name.Label).c_str(), box.Enabled ? "" : "  (not used)"));
    for (size_t i = 0; i < box.Entries.size(); ++i)
        lines.push_back(Format("  %3zu  %s%s", i, box.Entries[i].c_str(),
                               static_cast<int>(i) == box.Selected ? "  (default)" : ""));
}

} // namespace

std::vector<std::string> ProfileListLines(bool json) {
    std::vector<std::string> lines;
    for (const TProfileTab& tab : ProfileTabs()) {
        // In text, a blank line separates the tabs, but none comes before the first. JSON has no
        // separator lines.
        if (!json && !lines.empty())
            lines.emplace_back();
        if (!json)
            lines.emplace_back(tab.Caption);
        for (size_t i = 0; i < tab.Captions.size(); ++i) {
            const int profile = ProfileIndexOf(tab.Base, static_cast<int>(i));
            if (json)
                lines.push_back(TJsonLine()
                                    .Str("tab", tab.Caption)
                                    .Int("profile", profile)
                                    .Str("caption", tab.Captions[i])
                                    .Text());
            else
                lines.push_back(Format("  %3d  %s", profile, std::string(tab.Captions[i]).c_str()));
        }
    }
    return lines;
}

std::vector<std::string> ProfileDetailLines(int profile, bool json) {
    TChosenOptions chosen;
    chosen.ChosenProfile = profile;
    // Only ChosenProfile is set, so the model's values after Show are the profile's defaults.
    TOptionsModel model(chosen);
    model.Show();
    const TOptionSet* set = model.OptionSet();
    // OptionSet may be null, and then the suffix and kind are printed empty.
    const std::string suffix = set ? std::string(set->Suffix) : std::string();
    const std::string kind = set ? std::string(set->OutputFileKind()) : std::string();
    const bool audioOnly = model.MediaKind() == MediaKindAudio;
    std::vector<std::string> lines;
    if (json) {
        lines.push_back(TJsonLine()
                            .Int("profile", profile)
                            .Str("caption", ProfileCaption(profile))
                            .Str("tab", TabCaptionOf(profile))
                            .Str("suffix", suffix)
                            .Str("kind", kind)
                            .Bool("audio_only", audioOnly)
                            .Str("disc", model.DiscTarget())
                            .Text());
    } else {
        lines.push_back(Format("%d  %s  (%s)", profile,
                               std::string(ProfileCaption(profile)).c_str(),
                               TabCaptionOf(profile).c_str()));
        std::string output = "output: " + suffix;
        // The kind is shown only when it adds something beyond the suffix.
        if (kind != suffix)
            output += " (" + kind + ")";
        output += audioOnly ? ", sound only" : ", picture and sound";
        if (!model.DiscTarget().empty())
            output += ", " + UpperCase(model.DiscTarget()) + " disc";
        lines.push_back(output);
    }
    // One block per entry of ChoiceListNames, each one preceded by a blank line in text.
    for (const TChoiceListName& name : ChoiceListNames()) {
        if (!json)
            lines.emplace_back();
        AddListLines(name, model.Box(name.Box), json, lines);
    }
    return lines;
}

} // namespace kx::cli
