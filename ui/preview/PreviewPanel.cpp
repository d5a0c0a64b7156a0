#include "ui/preview/PreviewPanel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "media/FFmpegLoader.h"
#include "player/FFPlay.h"
#include "ui/mainwindow/DiagnosticLog.h"
#include "ui/preview/PreviewTexts.h"
#include "ui/preview/SeekBar.h"
#include "ui/preview/VideoSurface.h"

namespace kx::ui {
namespace {

// A small camera for "捕捉快照" where the icon theme has none.
QIcon CameraIcon() {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::darkGray, 1.5));
    painter.setBrush(Qt::lightGray);
    painter.drawRoundedRect(QRectF(2, 7, 20, 14), 2, 2);
    painter.drawRect(QRectF(8, 4, 8, 3));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(12, 14), 4.5, 4.5);
    return QIcon::fromTheme(QStringLiteral("camera-photo"), QIcon(pixmap));
}

} // namespace

TPreviewPanel::TPreviewPanel(kx::TIniFile& settings, IUserPrompts& prompts, IDesktopShell& shell,
                             TDiagnosticLog& log, QWidget* parent)
    : QGroupBox(QString::fromUtf8(text::PreviewBox), parent), settings_(settings),
      prompts_(prompts), shell_(shell), log_(log), player_(std::make_unique<kx::TFFPlayer>()) {
    setObjectName(QStringLiteral("previewPanel"));
    setAccessibleName(QString::fromUtf8(text::PreviewBox));
    BuildControls();
    BuildSnapshotMenu();
    RoutePictures();
    AttachPlayer();
}

TPreviewPanel::~TPreviewPanel() {
    ShutDown();
    if (playerStuck_)
        (void)player_.release(); // its threads still use it; the process ends them
}

// 329 x 289: the picture (313 x 190) at the top, the seek bar under it, the
// six buttons at the bottom.
void TPreviewPanel::BuildControls() {
    setFixedSize(329, 289);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 4, 7, 6);
    surface_ = new TVideoSurface;
    surface_->setFixedSize(313, 190);
    layout->addWidget(surface_);
    // The seek bar with the time beside it, in a slightly smaller font.
    auto* seekRow = new QHBoxLayout;
    seekRow->setSpacing(4);
    layout->addLayout(seekRow);
    seekBar_ = new TSeekBar;
    seekRow->addWidget(seekBar_, 1);
    time_ = new QLabel(this);
    time_->setObjectName(QStringLiteral("previewTime"));
    time_->setAccessibleName(QString::fromUtf8(text::PlaybackTime));
    QFont small = time_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    time_->setFont(small);
    time_->setFixedWidth(
        QFontMetrics(small).horizontalAdvance(QStringLiteral("00:00:00 / 00:00:00")) + 2);
    time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    seekRow->addWidget(time_);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    play_ = AddButton(text::Play, "previewPlayButton", style()->standardIcon(QStyle::SP_MediaPlay));
    pause_ = AddButton(text::PausePlayback, "previewPauseButton",
                       style()->standardIcon(QStyle::SP_MediaPause));
    stop_ = AddButton(text::StopPlayback, "previewStopButton",
                      style()->standardIcon(QStyle::SP_MediaStop));
    sound_ = AddButton(text::Sound, "previewSoundButton", {});
    snapshot_ = AddButton(text::TakeSnapshot, "snapshotButton", CameraIcon());
    snapshotSettings_ = AddButton(text::SnapshotSettings, "snapshotSettingsButton",
                                  style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    for (QToolButton* button : {play_, pause_, stop_, sound_, snapshot_, snapshotSettings_})
        buttons->addWidget(button);
    // A click on the picture gives the panel the keys (Space, arrows).
    surface_->setFocusPolicy(Qt::ClickFocus);
    setFocusPolicy(Qt::ClickFocus);
    ShowSoundState();
    connect(play_, &QToolButton::clicked, this, &TPreviewPanel::Play);
    connect(pause_, &QToolButton::clicked, this, &TPreviewPanel::Pause);
    connect(stop_, &QToolButton::clicked, this, &TPreviewPanel::Stop);
    connect(sound_, &QToolButton::clicked, this, &TPreviewPanel::ToggleSound);
    connect(snapshot_, &QToolButton::clicked, this, &TPreviewPanel::TakeSnapshot);
    connect(seekBar_, &TSeekBar::MousePressed, this, &TPreviewPanel::SeekPressed);
    connect(seekBar_, &TSeekBar::MouseReleased, this, &TPreviewPanel::SeekReleased);
}

QToolButton* TPreviewPanel::AddButton(const char* hint, const char* objectName, const QIcon& icon) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setToolTip(QString::fromUtf8(hint));
    button->setAccessibleName(QString::fromUtf8(hint));
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true); // the hover look
    return button;
}

// The seek bar and the time label follow the opening and the playback; the
// end of a file changes nothing else here.
void TPreviewPanel::AttachPlayer() {
    player_->SetTriggerEventInMainThread(true);
    player_->SetOnFileOpen([this](kx::TCustomPlayer*, int64_t durationUs, int, int, int& width,
                                  int& height) { FileOpened(durationUs, width, height); });
    player_->SetOnOpened([this](kx::TCustomPlayer*, bool opened) { PreviewOpened(opened); });
}

// The positions of a file follow once it is open; a file that cannot be
// played says why in the log.
void TPreviewPanel::PreviewOpened(bool opened) {
    if (!opened) {
        log_.AddLine(player_->ErrorText());
        return;
    }
    player_->SetOnPosition([this](kx::TCustomPlayer*, int64_t us) { FollowPosition(us); });
}

void TPreviewPanel::FileOpened(int64_t durationUs, int& screenWidth, int& screenHeight) {
    previewDurationUs_ = durationUs;
    seekBar_->setTickInterval(5);
    seekBar_->setMaximum(seekBar_->width());
    seekBar_->setValue(0);
    ShowTime(0);
    const QSize size = ShownSurface()->PictureSize();
    screenWidth = size.width();
    screenHeight = size.height();
}

void TPreviewPanel::OpenPreview(const QString& file) {
    previewFile_ = file;
    seekBar_->setValue(0);
    player_->SetOnPosition(nullptr);
    player_->SetOnState(nullptr);
    player_->SetOnHook(nullptr);
    if (!player_->LibrariesLoaded() && !player_->LoadLibraries(kx::LibraryFolder()))
        return; // no preview and no message without the libraries
    OpenPaused();
}

// The file opens on the player's steering thread, in place of the one open
// now (or being opened); the picture area stays black until its first
// picture arrives.
void TPreviewPanel::OpenPaused() {
    player_->SetOnPosition(nullptr);
    surface_->ShowEmpty();
    player_->OpenAsync(previewFile_.toStdString(), true);
}

void TPreviewPanel::ClosePreview() {
    player_->SetOnPosition(nullptr);
    player_->CloseAsync();
    surface_->ShowEmpty();
    time_->clear();
}

bool TPreviewPanel::PreviewSettled(int limitMs) {
    return player_->WaitSteered(limitMs);
}

void TPreviewPanel::ShutDown() {
    if (large_)
        large_->close();
    route_->SetTarget(nullptr);
    player_->SetOnPicture(nullptr);
    player_->SetOnFileOpen(nullptr);
    player_->SetOnPosition(nullptr);
    player_->SetOnState(nullptr);
    player_->SetOnHook(nullptr);
    player_->SetOnOpened(nullptr);
    // A file that hangs in a read keeps its thread; the program still ends.
    player_->CloseAsync();
    if (!playerStuck_ && !player_->WaitSteered(ShutDownLimitMs)) {
        playerStuck_ = true;
        log_.AddLine("The preview's file does not answer; the program ends without it.");
    }
    cameraSound_.Stop();
}

void TPreviewPanel::Play() {
    player_->Resume();
    emit ListFocusWanted();
}

void TPreviewPanel::Pause() {
    player_->Pause();
    emit ListFocusWanted();
}

// Back to the start, paused: the file is opened anew.
void TPreviewPanel::Stop() {
    if (!rowSelected_ || !rowSelected_())
        return;
    OpenPaused();
}

void TPreviewPanel::ToggleSound() {
    player_->SetMute(!player_->Mute());
    ShowSoundState();
}

void TPreviewPanel::ShowSoundState() {
    sound_->setIcon(style()->standardIcon(player_->Mute() ? QStyle::SP_MediaVolumeMuted
                                                          : QStyle::SP_MediaVolume));
    sound_->setToolTip(QString::fromUtf8(text::VolumeHint)
                           .arg(QString::fromUtf8(text::Sound))
                           .arg(player_->AudioVolume() * 100 / 128));
}

void TPreviewPanel::SeekPressed() {
    player_->TogglePause();
}

// After a seek the preview always plays. Without a known duration or a bar
// with room to move there is no place to seek to.
void TPreviewPanel::SeekReleased() {
    player_->Pause();
    const int maximum = seekBar_->maximum();
    if (previewDurationUs_ > 0 && maximum > 0)
        player_->Seek(0, false, previewDurationUs_ * seekBar_->value() / maximum);
    player_->Resume();
}

} // namespace kx::ui
