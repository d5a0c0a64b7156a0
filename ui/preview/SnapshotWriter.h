// Saving a snapshot: the player's 24-bit picture as a BMP, JPEG (quality 90)
// or PNG through Qt's image writers, or a GIF through giflib.
#pragma once

#include <QImage>
#include <string>

#include "ui/preview/SnapshotSettings.h"

namespace kx {
class TBitmap24;
}

namespace kx::ui {

// A copy of the player's picture (rows of blue, green, red).
QImage BitmapToImage(const kx::TBitmap24& bitmap);

// Writes the file; false with the writer's reason in `error`, and no partial
// file left behind.
bool SaveSnapshot(const QImage& image, const std::string& path, TSnapshotType type,
                  std::string& error);

} // namespace kx::ui
