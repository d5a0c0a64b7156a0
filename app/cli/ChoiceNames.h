// The command line's names for the options window's choice lists, and picking
// an entry of a list by its text, its position or the start of its text.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/BatchRecords.h"
#include "profiles/OptionsModel.h"

namespace kx::cli {

struct TChoiceListName {
    std::string_view Name; // "ve", ...
    TChoiceBox Box;
    std::string_view Label; // the window's label
};

// In the order of the options window: ve vb fs fr ae ab sr ch am vol.
std::span<const TChoiceListName> ChoiceListNames();
std::optional<TChoiceBox> ChoiceBoxByName(std::string_view name);
const TChoiceListName& ChoiceListNameOf(TChoiceBox box);
// "ve vb fs fr ae ab sr ch am vol".
std::string ChoiceListNamesText();

// The position of the entry `value` names: the entry with exactly that text,
// else the position `value` gives in digits, else the one entry whose text
// starts with `value`. -1 with `error` set when none fits or the start fits
// several.
int FindChoiceEntry(const std::vector<std::string>& entries, std::string_view value,
                    std::string& error);

// Applies a request's settings to an options model the profile filled: the
// video encoder first, picked as a user picks it (which may replace other
// lists), then the other lists in the order given, the filters and the clip
// range. An error text when a setting does not fit the profile, else empty.
std::string ApplyRequestOptions(TOptionsModel& model, const TConvertRequest& request);

} // namespace kx::cli
