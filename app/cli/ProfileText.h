// What --list-profiles and --show-profile print, as text lines or JSON lines.
#pragma once

#include <string>
#include <vector>

namespace kx::cli {

// Tab by tab: the tab's caption, then one "  index  caption" line per profile.
std::vector<std::string> ProfileListLines(bool json);

// The profile's output kind and, for each choice list, its entries with their
// positions and the default marked. The profile must be in the catalogue.
std::vector<std::string> ProfileDetailLines(int profile, bool json);

} // namespace kx::cli
