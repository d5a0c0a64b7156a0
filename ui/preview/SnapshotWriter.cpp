/*
 * Turns the player's 24-bit bitmaps into Qt images and writes them to disk. It picks Qt's writers
 * or the GIF writer by type and deletes the file when writing fails.
 */
#include "ui/preview/SnapshotWriter.h"

#include <QFile>
#include <QImageWriter>
#include <cstring>

#include "media/BitmapConverter.h"
#include "ui/preview/GifWriter.h"

namespace kx::ui {
namespace {

constexpr int kJpegQuality = 90;

bool WriteWithQt(const QImage& image, const QString& path, TSnapshotType type, std::string& error) {
    // GIF never reaches here; any type other than Jpg or Png is written as BMP.
    const char* format = type == TSnapshotType::Jpg   ? "jpeg"
                         : type == TSnapshotType::Png ? "png"
                                                      : "bmp";
    QImageWriter writer(path, format);
    if (type == TSnapshotType::Jpg)
        writer.setQuality(kJpegQuality);
    if (writer.write(image))
        return true;
    error = writer.errorString().toStdString();
    return false;
}

} // namespace

QImage BitmapToImage(const kx::TBitmap24& bitmap) {
    // A zero or unusable size gives a null image, returned as is; TakeSnapshot treats its width 0
    // as no picture.
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_BGR888);
    if (image.isNull())
        return image;
    // QImage pads each row to 4 bytes, so rows are copied one at a time, Width*3 bytes each (a
    // 5-pixel row fills 15 of its 16 bytes).
    for (int y = 0; y < bitmap.Height(); ++y)
        std::memcpy(image.scanLine(y), bitmap.ScanLine(y), static_cast<size_t>(bitmap.Width()) * 3);
    return image.convertToFormat(QImage::Format_RGB32);
}

bool SaveSnapshot(const QImage& image, const std::string& path, TSnapshotType type,
                  std::string& error) {
    const QString name = QString::fromStdString(path);
    const bool saved = type == TSnapshotType::Gif ? WriteGif(image, path, error)
                                                  : WriteWithQt(image, name, type, error);
    if (!saved)
        QFile::remove(name);
    return saved;
}

} // namespace kx::ui
