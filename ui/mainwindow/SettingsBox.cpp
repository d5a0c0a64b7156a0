/*
 * Builds the settings group box from two rows: a read-only output-folder line with browse and open
 * buttons, and two combo boxes for the existing-file choice and the after-all choice. The folder
 * line is where the folder lives: ReadOutputFolder fills it from the settings file, Browse
 * replaces it, and OutputFolder and OpenOutputFolder read it back. The choices come from combo
 * indices, so each box's entry order carries meaning. SetBatchRunning locks part of the box while
 * a batch runs.
 */
#include "ui/mainwindow/SettingsBox.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/AppSettings.h"
#include "platform/StrUtils.h"
#include "ui/mainwindow/MainTexts.h"
#include "ui/platform/DesktopShell.h"
#include "ui/platform/UserPrompts.h"

namespace kx::ui {
namespace {

// The buddy ties the label to its control, so the label's mnemonic, if it has one, moves focus
// there.
QLabel* MakeLabel(const char* text, QWidget* buddy) {
    auto* label = new QLabel(QString::fromUtf8(text));
    label->setBuddy(buddy);
    return label;
}

QComboBox* MakeChoice(const char* name, std::initializer_list<const char*> entries) {
    auto* box = new QComboBox;
    for (const char* entry : entries)
        box->addItem(QString::fromUtf8(entry));
    box->setAccessibleName(QString::fromUtf8(name));
    return box;
}

// Removes every full-width colon, so a label text ending in "：" becomes an accessible name without
// it.
QString AccessibleLabel(const char* label) {
    QString name = QString::fromUtf8(label);
    name.remove(QStringLiteral("："));
    return name;
}

} // namespace

TSettingsBox::TSettingsBox(kx::TIniFile& settings, IUserPrompts& prompts, IDesktopShell& shell,
                           QWidget* parent)
    : QGroupBox(parent), settings_(settings), prompts_(prompts), shell_(shell) {
    setObjectName(QStringLiteral("settingsBox"));
    setAccessibleName(QStringLiteral("设置"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeFolderRow());
    layout->addWidget(MakeChoiceRow());
    // The buttons exist only after MakeFolderRow has run, so these connections must follow the
    // rows.
    connect(browseButton_, &QPushButton::clicked, this, &TSettingsBox::Browse);
    connect(openButton_, &QPushButton::clicked, this, &TSettingsBox::OpenOutputFolder);
}

QWidget* TSettingsBox::MakeFolderRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Read-only, so only ReadOutputFolder and Browse change the folder the batch uses.
    folderEdit_ = new QLineEdit;
    folderEdit_->setObjectName(QStringLiteral("outputFolderEdit"));
    folderEdit_->setReadOnly(true);
    folderEdit_->setAccessibleName(AccessibleLabel(text::OutputFolderLabel));
    browseButton_ = new QPushButton(QString::fromUtf8(text::Browse));
    browseButton_->setObjectName(QStringLiteral("browseButton"));
    openButton_ = new QPushButton(QString::fromUtf8(text::Open));
    openButton_->setObjectName(QStringLiteral("openFolderButton"));
    layout->addWidget(MakeLabel(text::OutputFolderLabel, folderEdit_));
    layout->addWidget(folderEdit_, 1);
    layout->addWidget(browseButton_);
    layout->addWidget(openButton_);
    return row;
}

QWidget* TSettingsBox::MakeChoiceRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    existingFileBox_ =
        MakeChoice("如果输出文件存在", {text::ExistingNewName, text::ExistingOverwrite});
    existingFileBox_->setObjectName(QStringLiteral("existingFileChoice"));
    afterAllBox_ = MakeChoice("全部文件转换完毕后", {text::AfterAllNothing, text::AfterAllPowerOff,
                                                     text::AfterAllOpenFolder});
    afterAllBox_->setObjectName(QStringLiteral("afterAllChoice"));
    // Entries are added in enum order, so index acOpenFolder (2) selects the third entry as the
    // default.
    afterAllBox_->setCurrentIndex(acOpenFolder);
    layout->addWidget(MakeLabel(text::ExistingFileLabel, existingFileBox_));
    layout->addWidget(existingFileBox_);
    layout->addSpacing(24);
    layout->addWidget(MakeLabel(text::AfterAllLabel, afterAllBox_));
    layout->addWidget(afterAllBox_);
    layout->addStretch(1);
    return row;
}

// The folder is shown even when the saved one was unusable; the message then reads: before-text,
// unusable folder, the reason in full-width brackets, after-text, then the folder used.
QString TSettingsBox::ReadOutputFolder() {
    const kx::TOutputFolder chosen = kx::ChooseOutputFolder(settings_);
    folderEdit_->setText(QString::fromStdString(chosen.Folder));
    if (chosen.Unusable.empty())
        return {};
    return QString::fromUtf8(text::OutputFolderUnusableBefore) +
           QString::fromStdString(chosen.Unusable) + QStringLiteral("（") +
           QString::fromStdString(chosen.Reason) + QStringLiteral("）") +
           QString::fromUtf8(text::OutputFolderUnusableAfter) +
           QString::fromStdString(chosen.Folder);
}

QString TSettingsBox::OutputFolder() const {
    return folderEdit_->text();
}

kx::TExistingFileChoice TSettingsBox::ExistingFileChoice() const {
    // Index 1 is the second entry; any other index, -1 included, gives a new name.
    return existingFileBox_->currentIndex() == 1 ? kx::efOverwrite : kx::efNewName;
}

TAfterAllChoice TSettingsBox::AfterAllChoice() const {
    // The index maps to the enum directly because the entries were added as acNothing, acPowerOff,
    // acOpenFolder.
    return static_cast<TAfterAllChoice>(afterAllBox_->currentIndex());
}

// The open button and the after-all choice are left enabled.
void TSettingsBox::SetBatchRunning(bool running) {
    browseButton_->setEnabled(!running);
    existingFileBox_->setEnabled(!running);
}

// The chosen folder is shown and used; it is saved only when it exists. A
// name the settings file cannot hold is refused with the reason.
void TSettingsBox::Browse() {
    QString folder;
    if (!prompts_.ChooseFolder(QString::fromUtf8(text::BrowseTitle), OutputFolder(), folder))
        return;
    // A refused name leaves the shown folder and the settings file untouched.
    if (kx::HasControlCharacter(folder.toStdString())) {
        prompts_.ShowMessage(QString::fromUtf8(text::FolderNameHasControl),
                             QString::fromUtf8(text::CaptionHint), TPromptIcon::Warning);
        return;
    }
    // For example "/a/b/../c/" becomes "/a/c" before it is shown and saved.
    folder = QDir::cleanPath(folder);
    folderEdit_->setText(folder);
    // Section and key are both "OutPath", the pair ReadOutputFolder reads.
    if (QFileInfo(folder).isDir())
        settings_.WriteString("OutPath", "OutPath", folder.toStdString());
}

bool TSettingsBox::OpenOutputFolder() {
    const QString folder = OutputFolder();
    // An empty line counts as no folder; the shell is not called and false is returned.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    return shell_.OpenFolder(folder);
}

} // namespace kx::ui
