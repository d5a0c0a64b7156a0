// GIF files through giflib, which reduces the colours to a palette of 256
// with its own quantiser.
#pragma once

#include <QImage>
#include <string>

namespace kx::ui {

// Writes `image` as a one-picture GIF; false with the reason in `error`.
bool WriteGif(const QImage& image, const std::string& path, std::string& error);

} // namespace kx::ui
