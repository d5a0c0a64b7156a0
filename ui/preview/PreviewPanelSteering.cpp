// Steering the preview beyond its buttons: the seek bar and a time label
// follow playback, and keys play, pause, seek and set the volume.
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <algorithm>

#include "player/FFPlay.h"
#include "ui/preview/PreviewPanel.h"
#include "ui/preview/PreviewTexts.h"
#include "ui/preview/SeekBar.h"

namespace kx::ui {
namespace {

constexpr int64_t SeekStepUs = 5000000;
constexpr int VolumeStep = 16; // of 128

QString Clock(int64_t us) {
    const int64_t seconds = std::max<int64_t>(us, 0) / 1000000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// The handle moves with playback unless the user holds it.
void TPreviewPanel::FollowPosition(int64_t positionUs) {
    ShowTime(positionUs);
    const int maximum = seekBar_->maximum();
    if (seekBar_->isSliderDown() || previewDurationUs_ <= 0 || maximum <= 0)
        return;
    const int64_t clamped = std::clamp<int64_t>(positionUs, 0, previewDurationUs_);
    seekBar_->setValue(static_cast<int>(clamped * maximum / previewDurationUs_));
}

// "00:01:23 / 00:04:56"; without a known length only the position.
void TPreviewPanel::ShowTime(int64_t positionUs) {
    shownPositionUs_ = positionUs;
    QString shown = Clock(positionUs);
    if (previewDurationUs_ > 0)
        shown += QStringLiteral(" / ") + Clock(previewDurationUs_);
    time_->setText(shown);
}

// From the position shown: a seek asked for a moment ago has not reached
// the player's position yet.
void TPreviewPanel::SeekBy(int64_t deltaUs) {
    if (!player_->Playing() || previewDurationUs_ <= 0)
        return;
    const int64_t target = std::clamp<int64_t>(shownPositionUs_ + deltaUs, 0, previewDurationUs_);
    player_->Seek(0, false, target);
    FollowPosition(target);
}

// While paused: the picture before or after the one shown, by an exact seek
// to its time (the player drops the pictures before it).
void TPreviewPanel::StepPicture(int direction) {
    const int64_t pictureUs = player_->PictureDurationUs();
    if (player_->State() != kx::psPause || pictureUs <= 0)
        return;
    SeekBy(direction * pictureUs);
}

void TPreviewPanel::ChangeVolume(int delta) {
    player_->SetAudioVolume(std::clamp(player_->AudioVolume() + delta, 0, 128));
    ShowSoundState();
}

// A group box takes Space for its check box, which the panel has not.
bool TPreviewPanel::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QGroupBox::event(event);
}

void TPreviewPanel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
        player_->TogglePause();
        break;
    case Qt::Key_Left:
        SeekBy(-SeekStepUs);
        break;
    case Qt::Key_Right:
        SeekBy(SeekStepUs);
        break;
    case Qt::Key_Comma:
        StepPicture(-1);
        break;
    case Qt::Key_Period:
        StepPicture(1);
        break;
    case Qt::Key_Up:
        ChangeVolume(VolumeStep);
        break;
    case Qt::Key_Down:
        ChangeVolume(-VolumeStep);
        break;
    default:
        QGroupBox::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace kx::ui
