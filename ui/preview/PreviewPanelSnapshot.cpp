// Snapshots of the picture shown and the snapshot menu of the preview panel.
#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QMenu>
#include <QToolButton>
#include <filesystem>

#include "media/FFmpegLoader.h"
#include "platform/FileUtils.h"
#include "platform/StrUtils.h"
#include "player/FFPlay.h"
#include "ui/mainwindow/DiagnosticLog.h"
#include "ui/mainwindow/MainTexts.h"
#include "ui/platform/DesktopShell.h"
#include "ui/platform/UserPrompts.h"
#include "ui/preview/PreviewPanel.h"
#include "ui/preview/PreviewTexts.h"
#include "ui/preview/SnapshotWriter.h"

namespace kx::ui {

constexpr TSnapshotType kTypeOrder[4] = {TSnapshotType::Bmp, TSnapshotType::Jpg, TSnapshotType::Gif,
                                         TSnapshotType::Png};

// "打开快照目录", "设置快照目录", a separator, and "快照保存类型" with the four
// types. The settings button pops it up on a left press and as its context
// menu on a right one; the type is read into it each time it opens.
void TPreviewPanel::BuildSnapshotMenu() {
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("snapshotMenu"));
    menu_->setAccessibleName(QString::fromUtf8(text::SnapshotSettings));
    QAction* openFolder = menu_->addAction(QString::fromUtf8(text::OpenSnapshotFolder));
    openFolder->setObjectName(QStringLiteral("openSnapshotFolderAction"));
    QAction* setFolder = menu_->addAction(QString::fromUtf8(text::SetSnapshotFolder));
    setFolder->setObjectName(QStringLiteral("setSnapshotFolderAction"));
    menu_->addSeparator();
    QMenu* types = menu_->addMenu(QString::fromUtf8(text::SnapshotTypeMenu));
    types->setObjectName(QStringLiteral("snapshotTypeMenu"));
    types->setAccessibleName(QString::fromUtf8(text::SnapshotTypeMenu));
    auto* group = new QActionGroup(types);
    for (int i = 0; i < 4; ++i) {
        QAction* entry = types->addAction(QString::fromUtf8(text::SnapshotTypeEntries[i]));
        entry->setObjectName(
            QStringLiteral("snapshotType%1").arg(SnapshotTypeValue(kTypeOrder[i])));
        entry->setCheckable(true);
        group->addAction(entry);
        typeEntries_[i] = entry;
        connect(entry, &QAction::triggered, this, [this, i] { ChooseType(kTypeOrder[i]); });
    }
    typeEntries_[0]->setChecked(true);
    connect(openFolder, &QAction::triggered, this, &TPreviewPanel::OpenSnapshotFolder);
    connect(setFolder, &QAction::triggered, this, &TPreviewPanel::SetSnapshotFolder);
    connect(menu_, &QMenu::aboutToShow, this, &TPreviewPanel::ReadSnapshotType);
    snapshotSettings_->setMenu(menu_);
    snapshotSettings_->setPopupMode(QToolButton::InstantPopup);
    snapshotSettings_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(snapshotSettings_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(snapshotSettings_->mapToGlobal(at)); });
}

void TPreviewPanel::ReadSnapshotType() {
    CheckTypeEntry(DecideSnapshotType(settings_));
}

void TPreviewPanel::CheckTypeEntry(TSnapshotType type) {
    for (int i = 0; i < 4; ++i)
        if (kTypeOrder[i] == type)
            typeEntries_[i]->setChecked(true);
}

void TPreviewPanel::ChooseType(TSnapshotType type) {
    WriteSnapshotType(settings_, type);
    CheckTypeEntry(type);
}

void TPreviewPanel::OpenSnapshotFolder() {
    shell_.OpenFolder(QString::fromStdString(DecideSnapshotFolder(settings_)));
}

void TPreviewPanel::SetSnapshotFolder() {
    const QString start =
        QString::fromStdString(settings_.ReadString("SnapShot", "Dir", DefaultSnapshotFolder()));
    QString chosen;
    if (!prompts_.ChooseFolder(QString::fromUtf8(text::SnapshotFolderTitle), start, chosen))
        return;
    // A line break in the name would write lines of its own into the settings.
    if (kx::HasControlCharacter(chosen.toStdString())) {
        prompts_.ShowMessage(QString::fromUtf8(text::FolderNameHasControl),
                             QString::fromUtf8(text::CaptionHint), TPromptIcon::Warning);
        return;
    }
    if (!chosen.isEmpty() && QDir(chosen).exists())
        settings_.WriteString("SnapShot", "Dir", chosen.toStdString());
}

// The picture shown, saved as <file name>_<n>.<type> in the snapshot folder.
// With nothing open no file is written and nothing is said; with a file open
// but no picture shown yet (or none to show: sound only) no file is written
// and the status bar says so, rather than saving an empty picture.
void TPreviewPanel::TakeSnapshot() {
    const bool shown = player_->PictureShown();
    const QImage picture = shown ? BitmapToImage(*player_->Snapshot()) : QImage();
    const std::string folder = DecideSnapshotFolder(settings_);
    const TSnapshotType type = DecideSnapshotType(settings_);
    CheckTypeEntry(type);
    if (picture.width() == 0) {
        if (player_->Playing())
            emit StatusMessage(QString::fromUtf8(text::SnapshotNoPicture));
        return;
    }
    const std::string name = NextSnapshotName(folder, previewFile_.toStdString(), type);
    std::string error;
    if (!SaveSnapshot(picture, name, type, error)) {
        log_.AddLine("snapshot " + name + ": " + error);
        emit StatusMessage(QString::fromUtf8(text::SnapshotFailed) + QString::fromStdString(name) +
                           QStringLiteral(" (") + QString::fromStdString(error) +
                           QStringLiteral(")"));
        return;
    }
    PlayCameraSound();
    emit StatusMessage(QString::fromUtf8(text::SnapshotTaken));
}

void TPreviewPanel::PlayCameraSound() {
    const std::string sound = kx::AppDirectory() + text::CameraSound;
    std::error_code error;
    if (!std::filesystem::exists(sound, error) || !player_->LibrariesLoaded())
        return;
    if (!cameraSound_.Play(sound))
        log_.AddLine(cameraSound_.ErrorText());
}

} // namespace kx::ui
