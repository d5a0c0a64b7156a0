// The options window's controls and their places: the source row on top, the
// video choices on the left, the sound choices on the right, the clip range
// and the buttons below.
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "profiles/OptionSets.h"
#include "ui/chooser/ProfileWindowTexts.h"
#include "ui/options/OptionsWindow.h"

namespace kx::ui {
namespace {

QString Text(const char* text) {
    return QString::fromUtf8(text);
}

// Wide enough for the longest entry of any choice list, so no entry is cut.
int BoxWidth(const QFontMetrics& metrics) {
    // Every entry of every choice list is measured, not just this box's own, so all ten boxes get
    // one common width.
    int widest = 0;
    for (const kx::TChoiceList& list : kx::ChoiceLists())
        for (std::string_view entry : list.Entries)
            widest = std::max(widest, metrics.horizontalAdvance(
                                          QString::fromUtf8(entry.data(), int(entry.size()))));
    // An entry 120 pixels wide, for example, gives every box a fixed width of 168.
    return widest + 48; // frame and arrow
}

QLabel* Caption(const char* text) {
    auto* label = new QLabel(Text(text));
    // Right-aligned, so each caption ends against the control in the next grid column.
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QPushButton* MakeButton(const char* caption, const char* objectName) {
    auto* button = new QPushButton(Text(caption));
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAccessibleName(button->text());
    // A pushbutton in a QDialog would otherwise become the default when it takes focus, and Enter
    // would then press it.
    button->setAutoDefault(false);
    return button;
}

// A time field with its unit after it.
QLineEdit* AddTimeField(QHBoxLayout* row, const char* unit, const QString& name) {
    auto* field = new QLineEdit;
    // The field is fixed at 44 pixels wide, enough for a few digits; its unit label follows it in
    // the same row.
    field->setFixedWidth(44);
    field->setAlignment(Qt::AlignCenter);
    field->setAccessibleName(name);
    row->addWidget(field);
    row->addWidget(new QLabel(Text(unit)));
    return field;
}

} // namespace

QComboBox* TOptionsWindow::MakeBox(kx::TChoiceBox box, const char* label) {
    auto* combo = new QComboBox;
    combo->setObjectName(QStringLiteral("choiceBox%1").arg(int(box)));
    // The accessible name is the label text without its last character, while Caption shows the
    // whole text.
    combo->setAccessibleName(Text(label).chopped(1));
    combo->setMaxVisibleItems(30);
    combo->setFixedWidth(BoxWidth(combo->fontMetrics()));
    // The constructor connects every boxes_ slot after the Build functions have run, so each
    // TChoiceBox value needs exactly one MakeBox call in the columns.
    boxes_[box] = combo;
    return combo;
}

QWidget* TOptionsWindow::BuildSourceRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Caption(ptext::Source));
    source_ = new QLineEdit;
    source_->setObjectName(QStringLiteral("sourceLine"));
    source_->setAccessibleName(Text(ptext::Source).chopped(1));
    // The line only shows the model's source; Preview opens whatever text it holds.
    source_->setReadOnly(true);
    layout->addWidget(source_, 1);
    preview_ = MakeButton(ptext::Preview, "previewButton");
    layout->addWidget(preview_);
    return row;
}

QWidget* TOptionsWindow::BuildVideoColumn() {
    auto* column = new QWidget;
    auto* layout = new QGridLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Caption(ptext::VideoEncoder), 0, 0);
    layout->addWidget(MakeBox(kx::cbVideoEncoder, ptext::VideoEncoder), 0, 1);
    auto* group = new QGroupBox(Text(ptext::VideoGroup));
    auto* details = new QGridLayout(group);
    details->addWidget(Caption(ptext::VideoBitRate), 0, 0);
    details->addWidget(MakeBox(kx::cbVideoBitRate, ptext::VideoBitRate), 0, 1);
    details->addWidget(Caption(ptext::FrameSize), 1, 0);
    details->addWidget(MakeBox(kx::cbFrameSize, ptext::FrameSize), 1, 1);
    details->addWidget(Caption(ptext::FrameRate), 2, 0);
    details->addWidget(MakeBox(kx::cbFrameRate, ptext::FrameRate), 2, 1);
    details->addWidget(Caption(ptext::Filters), 3, 0, Qt::AlignTop | Qt::AlignRight);
    auto* filters = new QVBoxLayout;
    int row = 0;
    // The position in this list becomes the filters_ index, and the constructor casts that index
    // to TVideoFilter, so the order here must match that enum.
    for (const char* name : {ptext::HorizontalFlip, ptext::VerticalFlip, ptext::Negative}) {
        auto* box = new QCheckBox(Text(name));
        box->setObjectName(QStringLiteral("filterBox%1").arg(row));
        box->setAccessibleName(box->text());
        filters_[static_cast<size_t>(row++)] = box;
        filters->addWidget(box);
    }
    details->addLayout(filters, 3, 1);
    // The group spans both grid columns, sitting between the encoder row and the aspect row.
    layout->addWidget(group, 1, 0, 1, 2);
    layout->addWidget(Caption(ptext::AspectMode), 2, 0);
    layout->addWidget(MakeBox(kx::cbAspectMode, ptext::AspectMode), 2, 1);
    // The empty row 3 takes any extra height, which keeps the rows above packed at the top when
    // the other column is taller.
    layout->setRowStretch(3, 1);
    return column;
}

QWidget* TOptionsWindow::BuildAudioColumn() {
    auto* column = new QWidget;
    auto* layout = new QGridLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Caption(ptext::AudioEncoder), 0, 0);
    layout->addWidget(MakeBox(kx::cbAudioEncoder, ptext::AudioEncoder), 0, 1);
    auto* group = new QGroupBox(Text(ptext::AudioGroup));
    auto* details = new QGridLayout(group);
    details->addWidget(Caption(ptext::AudioBitRate), 0, 0);
    details->addWidget(MakeBox(kx::cbAudioBitRate, ptext::AudioBitRate), 0, 1);
    details->addWidget(Caption(ptext::SampleRate), 1, 0);
    details->addWidget(MakeBox(kx::cbSampleRate, ptext::SampleRate), 1, 1);
    details->addWidget(Caption(ptext::Channels), 2, 0);
    details->addWidget(MakeBox(kx::cbChannels, ptext::Channels), 2, 1);
    layout->addWidget(group, 1, 0, 1, 2);
    layout->addWidget(Caption(ptext::Volume), 2, 0);
    layout->addWidget(MakeBox(kx::cbVolume, ptext::Volume), 2, 1);
    layout->setRowStretch(3, 1);
    return column;
}

QWidget* TOptionsWindow::BuildClipGroup() {
    auto* group = new QGroupBox(Text(ptext::ClipGroup));
    auto* layout = new QHBoxLayout(group);
    clipBox_ = new QCheckBox(Text(ptext::ClipAllowed));
    clipBox_->setObjectName(QStringLiteral("clipBox"));
    clipBox_->setAccessibleName(clipBox_->text());
    layout->addWidget(clipBox_);
    layout->addSpacing(16);
    int field = 0;
    // The fields are numbered in order: the start hours, minutes and seconds are 0 to 2, and the
    // stop ones are 3 to 5; the constructor casts these indexes to TTimeField.
    for (const char* caption : {ptext::ClipStart, ptext::ClipStop}) {
        layout->addWidget(new QLabel(Text(caption)));
        const QString prefix = Text(caption).chopped(1);
        for (const char* unit : {ptext::Hours, ptext::Minutes, ptext::Seconds}) {
            // The accessible name is the caption without its last character followed by the unit,
            // so each of the six fields gets a distinct name.
            QLineEdit* edit = AddTimeField(layout, unit, prefix + Text(unit));
            edit->setObjectName(QStringLiteral("timeField%1").arg(field));
            timeFields_[static_cast<size_t>(field++)] = edit;
        }
        layout->addSpacing(12);
    }
    // The stretch keeps the checkbox and the fields packed to the left.
    layout->addStretch(1);
    return group;
}

QWidget* TOptionsWindow::BuildButtons() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    // The buttons are only created here; the constructor connects accept_ and cancel_ after
    // BuildButtons has returned.
    accept_ = MakeButton(ptext::Accept, "acceptButton");
    cancel_ = MakeButton(ptext::Cancel, "optionsCancelButton");
    layout->addWidget(accept_);
    layout->addWidget(cancel_);
    return row;
}

} // namespace kx::ui
