/*
 * Builds a fixed-size dialog with three groups, each pairing a caption label with a selectable
 * value label, and uses the caption text as the key to each value. SetTexts and ShowReading store
 * the trimmed whole texts in full_ and as tool tips, then ShowValues writes them into the labels.
 * Stream lines wrap; every other value is cut in its middle to its label's width. Because widths
 * are only settled once the window is shown, showEvent runs ShowValues again.
 */
#include "ui/info/InfoWindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kx::ui {
namespace {

// Captions and texts of the window.
constexpr const char* kTitle = "视频信息提示";
constexpr const char* kFileGroup = "文件格式信息";
constexpr const char* kVideoGroup = "视频格式信息";
constexpr const char* kAudioGroup = "音频格式信息";
constexpr const char* kFileName = "文件名：";
constexpr const char* kFormat = "文件格式：";
constexpr const char* kDuration = "播放时长：";
constexpr const char* kFileSize = "文件大小：";
constexpr const char* kBitRate = "比特率：";
constexpr const char* kLongName = "文件格式全名：";
constexpr const char* kExtension = "文件扩展名：";
constexpr const char* kVideoSize = "视频分辨率：";
constexpr const char* kFrameRate = "视频帧率：";
constexpr const char* kVideoBitRate = "视频比特率：";
constexpr const char* kVideoStream = "视频流信息：";
constexpr const char* kSampleRate = "音频采样率：";
constexpr const char* kChannels = "音频声道：";
constexpr const char* kAudioBitRate = "音频比特率：";
constexpr const char* kAudioStream = "音频流信息：";
constexpr const char* kClose = "确定";
constexpr const char* kReading = "正在读取...";

// Stream descriptions run long: they wrap.
bool IsStreamLine(const char* caption) {
    // Both stream captions share this ending, so any new caption given the same ending would also
    // wrap.
    return QString::fromUtf8(caption).endsWith(QStringLiteral("流信息："));
}

} // namespace

TInfoWindow::TInfoWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("infoWindow"));
    setWindowTitle(QString::fromUtf8(kTitle));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    // The file group has three lines of two, three and two captions; the video and audio groups
    // each have a line of three captions and a line holding one stream caption.
    layout->addWidget(BuildGroup(
        kFileGroup,
        {{kFileName, kFormat}, {kDuration, kFileSize, kBitRate}, {kLongName, kExtension}}));
    layout->addWidget(
        BuildGroup(kVideoGroup, {{kVideoSize, kFrameRate, kVideoBitRate}, {kVideoStream}}));
    layout->addWidget(
        BuildGroup(kAudioGroup, {{kSampleRate, kChannels, kAudioBitRate}, {kAudioStream}}));
    auto* close = new QPushButton(QString::fromUtf8(kClose));
    close->setObjectName(QStringLiteral("infoCloseButton"));
    close->setAccessibleName(close->text());
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // The labels' Ignored width policy means this fixed size, and not the length of a value, sets
    // how wide each value can be.
    setFixedSize(650, 455);
}

// Each line of a group holds two or three captions, each followed by its value.
QWidget* TInfoWindow::BuildGroup(const char* title,
                                 std::initializer_list<std::initializer_list<const char*>> lines) {
    auto* group = new QGroupBox(QString::fromUtf8(title));
    auto* grid = new QGridLayout(group);
    // The column arithmetic below keeps values in columns 1, 3 and 5, the columns stretched at the
    // end. With three captions: caption 0, value 1, caption 2, value 3, caption 4, value 5. With
    // two: caption 0, value spanning 1 to 3, caption 4, value 5. With one: caption 0, value
    // spanning 1 to 5.
    int row = 0;
    for (const auto& line : lines) {
        int column = 0;
        for (const char* caption : line) {
            grid->addWidget(new QLabel(QString::fromUtf8(caption)), row, column++,
                            Qt::AlignTop | Qt::AlignRight);
            auto* value = new QLabel;
            // chopped(1) drops the trailing full-width colon, so "文件名：" gives the accessible name
            // "文件名".
            value->setAccessibleName(QString::fromUtf8(caption).chopped(1));
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            value->setWordWrap(IsStreamLine(caption));
            // Ignored keeps a long text from widening its column; the grid gives the width, and
            // ShowValues shortens the text to fit it.
            value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            const int span = line.size() == 1 ? 5 : (line.size() == 2 && column == 1 ? 3 : 1);
            grid->addWidget(value, row, column, 1, span, Qt::AlignTop);
            column += span;
            // All captions are distinct across the three groups, so no insert replaces an earlier
            // label.
            values_.insert(QString::fromUtf8(caption), value);
        }
        ++row;
    }
    for (int column : {1, 3, 5})
        grid->setColumnStretch(column, 1);
    return group;
}

// The caption must be one passed to BuildGroup, since the label is looked up by it. The stored
// text is trimmed but never shortened, so Value and the tool tip always give the whole text.
void TInfoWindow::SetValue(const char* caption, const std::string& text) {
    const QString shown = QString::fromStdString(text).trimmed();
    full_.insert(QString::fromUtf8(caption), shown);
    values_.value(QString::fromUtf8(caption))->setToolTip(shown);
}

// A stream description wraps; any other value is shortened in its middle
// when it does not fit its place (the whole text is in its tool tip).
void TInfoWindow::ShowValues() {
    for (auto it = values_.cbegin(); it != values_.cend(); ++it) {
        QLabel* label = it.value();
        const QString shown = full_.value(it.key());
        // Before the first layout a label's width can be 0, which would cut the text to nothing;
        // the whole text is set instead, and showEvent shortens it later.
        if (label->wordWrap() || label->width() <= 0)
            label->setText(shown);
        else
            label->setText(label->fontMetrics().elidedText(shown, Qt::ElideMiddle, label->width()));
    }
}

void TInfoWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ShowValues();
}

// All other fields stay empty, so the previous file's values are cleared while this one is read.
void TInfoWindow::ShowReading(const std::string& fileName) {
    kx::TMediaInfoTexts texts;
    texts.FileName = fileName;
    texts.FormatName = kReading;
    SetTexts(texts);
}

void TInfoWindow::SetTexts(const kx::TMediaInfoTexts& t) {
    layout()->activate(); // the labels' widths decide where long values are shortened
    // The pointers refer into t and are used only within this call.
    const std::pair<const char*, const std::string*> values[] = {
        {kFileName, &t.FileName},       {kFormat, &t.FormatName},
        {kDuration, &t.Duration},       {kFileSize, &t.FileSize},
        {kBitRate, &t.BitRate},         {kLongName, &t.FormatLongName},
        {kExtension, &t.Extension},     {kVideoSize, &t.VideoSize},
        {kFrameRate, &t.FrameRate},     {kVideoBitRate, &t.VideoBitRate},
        {kVideoStream, &t.VideoStream}, {kSampleRate, &t.SampleRate},
        {kChannels, &t.Channels},       {kAudioBitRate, &t.AudioBitRate},
        {kAudioStream, &t.AudioStream},
    };
    for (const auto& [caption, text] : values)
        SetValue(caption, *text);
    ShowValues();
}

QString TInfoWindow::Value(const QString& caption) const {
    return full_.value(caption);
}

} // namespace kx::ui
