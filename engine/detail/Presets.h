// The built-in option presets (all named "libx264-...").
#pragma once

#include <string>

namespace kx {

int BuiltInPresetCount();
std::string BuiltInPresetName(int index);

} // namespace kx
