/*
 * Draws each catalogue entry's 60-pixel icon. DeviceGroupOf first picks a device group from the
 * entry's tab and caption words. ProfileIcon then fills a rounded tile with that group's colour as
 * a vertical gradient and calls the group's glyph painter. It then writes a badge taken from the
 * entry's option-set suffix across the bottom. Glyph painters draw at fixed coordinates inside a
 * 60 by 60 square and with no pen, relying on ProfileIcon having set Qt::NoPen first.
 */
#include "ui/chooser/ProfileIcons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <initializer_list>
#include <string_view>

#include "profiles/OptionSets.h"
#include "profiles/ProfileCatalogue.h"

namespace kx::ui {
namespace {

// This is a case-sensitive substring search on the UTF-8 bytes that returns at the first word
// found; an empty list gives false, while an empty word would match any caption.
bool HasAny(std::string_view caption, std::initializer_list<std::string_view> words) {
    for (std::string_view word : words)
        if (caption.find(word) != std::string_view::npos)
            return true;
    return false;
}

QColor GroupColour(TDeviceGroup group) {
    switch (group) {
    case TDeviceGroup::Handheld:
        return QColor(0x2f, 0x6f, 0xc9);
    case TDeviceGroup::Console:
        return QColor(0x33, 0x3d, 0x4f);
    case TDeviceGroup::Phone:
        return QColor(0x2b, 0x9a, 0x6a);
    case TDeviceGroup::Tablet:
        return QColor(0x6a, 0x4f, 0xb8);
    case TDeviceGroup::Television:
        return QColor(0xc0, 0x5a, 0x22);
    case TDeviceGroup::Player:
        return QColor(0xb8, 0x3b, 0x7e);
    case TDeviceGroup::Computer:
        return QColor(0x24, 0x86, 0xa8);
    case TDeviceGroup::Disc:
        return QColor(0x8a, 0x70, 0x1c);
    case TDeviceGroup::Web:
        return QColor(0xc4, 0x38, 0x38);
    case TDeviceGroup::Camera:
        return QColor(0x55, 0x6b, 0x2f);
    case TDeviceGroup::Audio:
        return QColor(0x1f, 0x7a, 0x8c);
    }
    // Reached only for a value outside the enumerators, since every case above returns.
    return Qt::darkGray;
}

void DrawScreenDevice(QPainter& p, QRectF body, QRectF screen) {
    // The body is filled first and the screen second, because later fills cover earlier ones.
    p.setBrush(QColor(0x20, 0x20, 0x24));
    p.drawRoundedRect(body, 4, 4);
    p.setBrush(QColor(0xcf, 0xe8, 0xff));
    p.drawRect(screen);
}

void DrawHandheld(QPainter& p) {
    DrawScreenDevice(p, QRectF(6, 10, 48, 24), QRectF(18, 13, 24, 17));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(11, 22), 2.5, 2.5);
    p.drawEllipse(QPointF(49, 22), 2.5, 2.5);
}

void DrawConsole(QPainter& p) {
    p.setBrush(QColor(0x20, 0x20, 0x24));
    QPainterPath pad;
    pad.addRoundedRect(QRectF(8, 14, 44, 20), 9, 9);
    p.drawPath(pad);
    p.setBrush(Qt::white);
    // Two crossing white bars form the pad's direction cross; the two dots at the right are its
    // buttons.
    p.drawRect(QRectF(14, 22, 10, 3));
    p.drawRect(QRectF(17.5, 18.5, 3, 10));
    p.drawEllipse(QPointF(40, 20), 2.2, 2.2);
    p.drawEllipse(QPointF(45, 25), 2.2, 2.2);
}

void DrawPhone(QPainter& p) {
    DrawScreenDevice(p, QRectF(20, 5, 20, 34), QRectF(22.5, 9, 15, 24));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(30, 36), 1.5, 1.5);
}

void DrawTablet(QPainter& p) {
    DrawScreenDevice(p, QRectF(11, 6, 38, 32), QRectF(14, 9, 32, 26));
}

void DrawTelevision(QPainter& p) {
    DrawScreenDevice(p, QRectF(7, 7, 46, 28), QRectF(10, 10, 40, 22));
    p.setBrush(QColor(0x20, 0x20, 0x24));
    p.drawRect(QRectF(24, 35, 12, 4));
}

void DrawPlayer(QPainter& p) {
    DrawScreenDevice(p, QRectF(18, 4, 24, 36), QRectF(21, 7, 18, 14));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(30, 30), 6, 6);
    p.setBrush(QColor(0x20, 0x20, 0x24));
    p.drawEllipse(QPointF(30, 30), 2, 2);
}

void DrawComputer(QPainter& p) {
    DrawScreenDevice(p, QRectF(9, 6, 42, 27), QRectF(12, 9, 36, 21));
    p.setBrush(QColor(0x20, 0x20, 0x24));
    p.drawRect(QRectF(26, 33, 8, 4));
    p.drawRect(QRectF(19, 37, 22, 2.5));
}

void DrawDisc(QPainter& p) {
    // The highlight centre sits up and left of the disc's centre (26,18 against 30,22); the hole
    // reuses the Disc colour so it matches the tile behind.
    QRadialGradient shine(QPointF(26, 18), 20);
    shine.setColorAt(0, QColor(0xf4, 0xf4, 0xff));
    shine.setColorAt(1, QColor(0xa8, 0xb4, 0xc8));
    p.setBrush(shine);
    p.drawEllipse(QPointF(30, 22), 17, 17);
    p.setBrush(GroupColour(TDeviceGroup::Disc));
    p.drawEllipse(QPointF(30, 22), 4, 4);
}

void DrawWeb(QPainter& p) {
    p.setBrush(QColor(0xf0, 0xf6, 0xff));
    p.drawEllipse(QPointF(30, 22), 16, 16);
    // The globe's lines are stroked, not filled, so this glyph alone sets a pen and clears it
    // again at the end, leaving the no-pen state the caller set.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(GroupColour(TDeviceGroup::Web), 1.6));
    p.drawEllipse(QPointF(30, 22), 7, 16);
    p.drawLine(QPointF(14, 22), QPointF(46, 22));
    p.drawLine(QPointF(17, 14), QPointF(43, 14));
    p.drawLine(QPointF(17, 30), QPointF(43, 30));
    p.setPen(Qt::NoPen);
}

void DrawCamera(QPainter& p) {
    p.setBrush(QColor(0x20, 0x20, 0x24));
    p.drawRoundedRect(QRectF(8, 12, 32, 22), 3, 3);
    QPolygonF lens{QPointF(40, 19), QPointF(52, 13), QPointF(52, 33), QPointF(40, 27)};
    p.drawPolygon(lens);
    p.setBrush(QColor(0xcf, 0xe8, 0xff));
    p.drawEllipse(QPointF(24, 23), 6, 6);
}

void DrawNote(QPainter& p) {
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(21, 33), 6, 4.5);
    p.drawEllipse(QPointF(41, 29), 6, 4.5);
    p.drawRect(QRectF(25, 9, 2.5, 24));
    p.drawRect(QRectF(45, 5, 2.5, 24));
    QPolygonF beam{QPointF(25, 9), QPointF(47.5, 5), QPointF(47.5, 11), QPointF(25, 15)};
    p.drawPolygon(beam);
}

void DrawGlyph(QPainter& p, TDeviceGroup group) {
    switch (group) {
    case TDeviceGroup::Handheld:
        return DrawHandheld(p);
    case TDeviceGroup::Console:
        return DrawConsole(p);
    case TDeviceGroup::Phone:
        return DrawPhone(p);
    case TDeviceGroup::Tablet:
        return DrawTablet(p);
    case TDeviceGroup::Television:
        return DrawTelevision(p);
    case TDeviceGroup::Player:
        return DrawPlayer(p);
    case TDeviceGroup::Computer:
        return DrawComputer(p);
    case TDeviceGroup::Disc:
        return DrawDisc(p);
    case TDeviceGroup::Web:
        return DrawWeb(p);
    case TDeviceGroup::Camera:
        return DrawCamera(p);
    case TDeviceGroup::Audio:
        return DrawNote(p);
    }
}

// The output format across the tile's foot: the profile's suffix without its dot.
QString FormatBadge(int profile) {
    // When no option set is found the badge is empty, so the tile is drawn without text.
    const TOptionSet* set = FindOptionSet(profile);
    if (set == nullptr)
        return {};
    QString suffix = QString::fromUtf8(set->Suffix.data(), static_cast<int>(set->Suffix.size()));
    // mid(1) drops the first character: a suffix ".mp4" becomes "MP4".
    return suffix.mid(1).toUpper();
}

} // namespace

TDeviceGroup DeviceGroupOf(int profile) {
    int tab = 0;
    int position = 0;
    // Every entry on the tab with Base 200 is Audio whatever its caption; the caption tests apply
    // only to other tabs or to profiles LocateProfile cannot place.
    if (LocateProfile(profile, tab, position) && ProfileTabs()[tab].Base == 200)
        return TDeviceGroup::Audio;
    // Checks run in this order and the first hit wins. A caption with both "PSP" and "MP4/MP5" is
    // Handheld, and a bare "MP4" matches no Player word, so it falls to Computer unless another
    // word matches.
    const std::string_view caption = ProfileCaption(profile);
    if (HasAny(caption, {"DVD", "VCD"}))
        return TDeviceGroup::Disc;
    if (HasAny(caption, {"PS3"}))
        return TDeviceGroup::Console;
    if (HasAny(caption, {"PSP"}))
        return TDeviceGroup::Handheld;
    if (HasAny(caption, {"手机", "iPhone"}))
        return TDeviceGroup::Phone;
    if (HasAny(caption, {"平板"}))
        return TDeviceGroup::Tablet;
    if (HasAny(caption, {"电视", "机顶盒", "TV", "FHD"}))
        return TDeviceGroup::Television;
    if (HasAny(caption, {"iPod", "ipod", "MP4/MP5", "MP4机", "SONY", "其他设备"}))
        return TDeviceGroup::Player;
    if (HasAny(caption, {"FLV", "SWF", "FLASH"}))
        return TDeviceGroup::Web;
    if (HasAny(caption, {"DV视频", "MJpeg", "MJPEG"}))
        return TDeviceGroup::Camera;
    return TDeviceGroup::Computer;
}

QPixmap ProfileIcon(int profile) {
    const TDeviceGroup group = DeviceGroupOf(profile);
    QPixmap pixmap(ProfileIconSize, ProfileIconSize);
    // The transparent fill keeps the corners outside the rounded tile clear.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient tile(0, 0, 0, ProfileIconSize);
    // The gradient runs top to bottom, from a 135% lighter shade to the plain group colour.
    tile.setColorAt(0, GroupColour(group).lighter(135));
    tile.setColorAt(1, GroupColour(group));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(1, 1, 58, 58), 9, 9);
    DrawGlyph(p, group);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(Qt::white);
    // The badge band spans y 42 to 58, and every glyph ends by y 40; the text is white, bold, 12
    // pixels high and centred.
    p.drawText(QRectF(0, 42, 60, 16), Qt::AlignCenter, FormatBadge(profile));
    return pixmap;
}

} // namespace kx::ui
