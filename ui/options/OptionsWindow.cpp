#include "ui/options/OptionsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/FFmpegVCL.h"
#include "profiles/EngineBindings.h"
#include "ui/chooser/ProfileWindowTexts.h"
#include "ui/options/DigitsValidator.h"
#include "ui/options/DurationReader.h"
#include "ui/options/PreviewFile.h"
#include "ui/platform/DesktopShell.h"
#include "ui/platform/UserPrompts.h"

namespace kx::ui {
namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// The character a key types into a field, which the time fields' filter
// judges; 0 for a key that types nothing: editing keys (Backspace, Delete,
// Enter, arrows), whose text is a control character, and Ctrl or Meta
// shortcuts (select all, copy, paste, undo), whatever letter they carry.
int TypedKey(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return 0;
    if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return 0;
    return static_cast<int>(text.at(0).unicode());
}

} // namespace

TOptionsWindow::TOptionsWindow(kx::TOptionsModel& model, IUserPrompts& prompts,
                               IDesktopShell& shell, QWidget* parent)
    : QDialog(parent), model_(model), prompts_(prompts), shell_(shell),
      durationEngine_(std::make_unique<kx::TFFmpegVCL>()) {
    setObjectName(QStringLiteral("optionsWindow"));
    setWindowTitle(QString::fromUtf8(ptext::OptionsTitle));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildSourceRow());
    auto* columns = new QHBoxLayout;
    columns->addWidget(BuildVideoColumn());
    columns->addSpacing(12);
    columns->addWidget(BuildAudioColumn());
    layout->addLayout(columns);
    layout->addWidget(BuildClipGroup());
    layout->addWidget(BuildButtons());
    layout->setSizeConstraint(QLayout::SetFixedSize); // the size the controls need, fixed
    for (int box = 0; box < kx::ChoiceBoxCount; ++box)
        connect(boxes_[box], &QComboBox::activated, this, [this, box](int position) {
            model_.PickEntry(static_cast<kx::TChoiceBox>(box), position);
            ShowBoxes();
        });
    for (int filter = 0; filter < kx::VideoFilterCount; ++filter)
        connect(filters_[filter], &QCheckBox::toggled, this, [this, filter](bool ticked) {
            model_.SetFilter(static_cast<kx::TVideoFilter>(filter), ticked);
        });
    connect(clipBox_, &QCheckBox::clicked, this, [this](bool ticked) {
        model_.ClickClipBox(ticked);
        ShowClip();
    });
    for (int field = 0; field < kx::TimeFieldCount; ++field) {
        timeFields_[field]->installEventFilter(this);
        timeFields_[field]->setValidator(new TDigitsValidator(
            [this] { ShowMessage(kx::HintMessage(kx::msg::DigitsOnly)); }, timeFields_[field]));
        connect(timeFields_[field], &QLineEdit::textEdited, this, [this, field](const QString& t) {
            model_.SetTimeField(static_cast<kx::TTimeField>(field), t.toStdString());
        });
    }
    SetDurationSource(kx::EngineDurationSource(*durationEngine_));
    connect(accept_, &QPushButton::clicked, this, &TOptionsWindow::Accept);
    connect(cancel_, &QPushButton::clicked, this, &TOptionsWindow::reject);
    connect(preview_, &QPushButton::clicked, this, &TOptionsWindow::Preview);
    ShowModel();
}

// The reader goes first: its thread uses the engine component.
TOptionsWindow::~TOptionsWindow() {
    reader_.reset();
}

void TOptionsWindow::PrepareShowing() {
    EndAcceptWait();
    model_.ClearOptionLists();
    model_.FillOptionSet();
    const std::optional<kx::TInputOptions> input = model_.BeginSourceDuration();
    if (input)
        reader_->Start(*input);
    else
        reader_->Forget();
    ShowModel();
}

void TOptionsWindow::PrepareClipOption(bool enabled) {
    model_.PrepareClipOption(enabled);
    ShowClip();
}

void TOptionsWindow::SetDurationSource(kx::TDurationSource source) {
    reader_ = std::make_unique<TDurationReader>(std::move(source));
    connect(reader_.get(), &TDurationReader::Finished, this, &TOptionsWindow::DurationRead);
}

bool TOptionsWindow::DurationPending() const {
    return reader_->Pending();
}

void TOptionsWindow::ShowModel() {
    source_->setText(Text(model_.SourceLine()));
    source_->setCursorPosition(0);
    ShowBoxes();
    for (int filter = 0; filter < kx::VideoFilterCount; ++filter) {
        QCheckBox* box = filters_[filter];
        const QSignalBlocker quiet(box);
        box->setChecked(model_.Filter(static_cast<kx::TVideoFilter>(filter)));
        box->setEnabled(model_.FiltersEnabled());
    }
    ShowClip();
}

void TOptionsWindow::ShowBoxes() {
    for (int box = 0; box < kx::ChoiceBoxCount; ++box) {
        const kx::TChoiceBoxState& state = model_.Box(static_cast<kx::TChoiceBox>(box));
        QComboBox* combo = boxes_[box];
        const QSignalBlocker quiet(combo);
        combo->clear();
        for (const std::string& entry : state.Entries)
            combo->addItem(Text(entry));
        combo->setCurrentIndex(state.Selected);
        combo->setEnabled(state.Enabled);
    }
}

void TOptionsWindow::ShowClip() {
    clipBox_->setChecked(model_.ClipTicked());
    clipBox_->setEnabled(model_.ClipBoxEnabled());
    for (int field = 0; field < kx::TimeFieldCount; ++field) {
        timeFields_[field]->setText(Text(model_.TimeField(static_cast<kx::TTimeField>(field))));
        timeFields_[field]->setEnabled(model_.TimeFieldsEnabled());
    }
}

void TOptionsWindow::DurationRead(qint64 durationUs) {
    model_.ApplySourceDuration(durationUs);
    ShowClip();
    if (acceptWhenRead_)
        Accept();
}

// The time fields take typed digits; any other printable character typed is
// discarded with a message. Keys that type nothing (editing keys, Tab,
// shortcuts) work as usual; a paste with a non-digit is refused by the
// fields' validator with the same message.
bool TOptionsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !qobject_cast<QLineEdit*>(watched))
        return QDialog::eventFilter(watched, event);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const int typed = TypedKey(key);
    if (typed == 0)
        return false;
    const std::optional<kx::TUserMessage> refused = kx::TOptionsModel::TimeFieldKey(typed);
    if (!refused)
        return false;
    ShowMessage(refused);
    return true;
}

void TOptionsWindow::ShowMessage(const std::optional<kx::TUserMessage>& message) {
    if (message)
        prompts_.ShowMessage(Text(message->Text), Text(message->Caption), TPromptIcon::Information);
}

// With the clip range ticked the bound is the source's length: while it is
// still read, "确定" waits for it without holding the window ("取消" still
// works), and accepts when it comes. Without it the read does not matter.
void TOptionsWindow::Accept() {
    if (model_.ClipTicked() && reader_->Pending()) {
        acceptWhenRead_ = true;
        accept_->setEnabled(false);
        return;
    }
    EndAcceptWait();
    const kx::TAcceptResult result = model_.Accept();
    ShowClip();
    if (result.Accepted) {
        reader_->Forget();
        accept();
        return;
    }
    if (result.Message)
        prompts_.ShowMessage(Text(result.Message->Text), Text(result.Message->Caption),
                             TPromptIcon::Information);
}

void TOptionsWindow::EndAcceptWait() {
    acceptWhenRead_ = false;
    accept_->setEnabled(true);
}

void TOptionsWindow::reject() {
    EndAcceptWait();
    reader_->Forget();
    QDialog::reject();
}

void TOptionsWindow::Preview() {
    const QString file = source_->text();
    if (IsPreviewableFile(file))
        shell_.OpenAddress(file);
}

} // namespace kx::ui
