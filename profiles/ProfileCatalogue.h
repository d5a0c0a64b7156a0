// The catalogue of conversion profiles: four tabs of entries, each entry's
// profile index being its tab's base plus its position, and the chooser model
// the format-chooser window binds to.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "profiles/ChosenOptions.h"
#include "profiles/UserMessage.h"

namespace kx {

struct TProfileTab {
    std::string_view Caption;
    std::string_view ListName; // the list control of the tab
    int Base = 0;
    std::span<const std::string_view> Captions; // entry captions in order
};

inline constexpr int ProfileTabCount = 4;

// The tabs in display order.
std::span<const TProfileTab> ProfileTabs();
// Base + position; a cleared selection (position -1) gives base - 1.
int ProfileIndexOf(int base, int position);
// The entry caption of a profile index; empty for an index outside the catalogue.
std::string_view ProfileCaption(int profile);
// Tab (display order) and position of a profile index; false outside the catalogue.
bool LocateProfile(int profile, int& tab, int& position);

// "1" when the user went on, "2" when he cancelled the chooser.
inline constexpr const char* ChooserGoOn = "1";
inline constexpr const char* ChooserCancelled = "2";

// The format chooser window's logic. The selection per tab and the chosen
// profile persist between showings, as the window is created once.
class TProfileChooser {
public:
    // Fills the tabs and selects the first entry on every tab but the audio
    // tab, which starts without a selection; ChosenProfile ends at 300.
    explicit TProfileChooser(TChosenOptions& chosen);

    int ActiveTab() const { return activeTab_; }
    int Selection(int tab) const { return selection_[static_cast<size_t>(tab)]; }
    int ChosenProfile() const { return chosen_.ChosenProfile; }
    const std::string& ChooserResult() const { return result_; }

    // The window is shown: ChooserResult := "1"; the selection is kept.
    void Shown();
    // A list's selection changed (position -1 when it has none).
    void SelectionChanged(int tab, int position);
    // The user switched tabs: the new tab's list selects its first entry.
    void TabChanged(int tab);
    // A click in a list: the missing-selection message when it left none.
    std::optional<TUserMessage> ListClicked(int tab) const;
    // A double-click: true when the options window should open ("下一步"),
    // otherwise `message` holds the missing-selection message.
    bool ListDoubleClicked(int tab, TUserMessage& message) const;
    // "取消".
    void Cancel();

private:
    TChosenOptions& chosen_;
    int activeTab_ = 0;
    int selection_[ProfileTabCount] = {-1, -1, -1, -1};
    std::string result_ = ChooserGoOn;
};

} // namespace kx
