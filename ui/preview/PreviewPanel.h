// The left box of the main window: the preview of the selected row's file
// with the player, a seek bar and the buttons "播放", "暂停", "停止",
// "声音/静音", "捕捉快照" and "快照设置" with the snapshot menu.
//
//   PreviewPanel.cpp          layout, opening and closing a preview, playback buttons
//   PreviewPanelPicture.cpp   where the pictures show: the panel or the larger window
//   PreviewPanelSteering.cpp  the time label, keys, seeking by steps, volume
//   PreviewPanelSnapshot.cpp  snapshots and the snapshot menu
#pragma once

#include <QGroupBox>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/IniFile.h"
#include "player/SoundClip.h"
#include "ui/preview/PictureWindow.h"
#include "ui/preview/SnapshotSettings.h"

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QToolButton;

namespace kx {
class TFFPlayer;
}

namespace kx::ui {

class IDesktopShell;
class IUserPrompts;
class TDiagnosticLog;
class TPictureRoute;
class TSeekBar;
class TVideoSurface;

class TPreviewPanel : public QGroupBox {
    Q_OBJECT
public:
    TPreviewPanel(kx::TIniFile& settings, IUserPrompts& prompts, IDesktopShell& shell,
                  TDiagnosticLog& log, QWidget* parent = nullptr);
    ~TPreviewPanel() override;

    // Opens `file` paused into the picture area, in place of the file open now.
    void OpenPreview(const QString& file);
    // Closes the file and shows the empty picture area.
    void ClosePreview();
    // Closes for good: the player's news stop and its threads end (a file
    // that hangs in a read is left to its thread after a few seconds).
    void ShutDown();
    // Waits up to `limitMs` (serving main-thread calls) until the preview's
    // opens and closes asked for so far are carried out; true when they are.
    bool PreviewSettled(int limitMs);
    // Tells whether a list row is selected ("停止" does nothing without one).
    void SetRowSelectedQuery(std::function<bool()> query) { rowSelected_ = std::move(query); }
    // Reads [SnapShot] Picture into the menu ("BMP" when it is not valid).
    void ReadSnapshotType();

    kx::TFFPlayer& Player() const { return *player_; }
    const QString& PreviewFile() const { return previewFile_; }
    int64_t PreviewDurationUs() const { return previewDurationUs_; }
    TVideoSurface* Surface() const { return surface_; }
    // The larger picture window, while it is open (a double click on the picture).
    TPictureWindow* LargeView() const { return large_.data(); }
    void OpenLargeView();
    TSeekBar* SeekBar() const { return seekBar_; }
    QMenu* SnapshotMenu() const { return menu_; }
    const kx::TSoundClip& CameraSound() const { return cameraSound_; }

    void Play();
    void Pause();
    void Stop();
    void ToggleSound();
    void TakeSnapshot();

    QLabel* TimeLabel() const { return time_; }

signals:
    void StatusMessage(const QString& text);
    void ListFocusWanted();

protected:
    // Space plays and pauses, Left and Right seek 5 s, "," and "." step one
    // picture back and forward while paused, Up and Down set the volume.
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    // ---- PreviewPanel.cpp
    void BuildControls();
    QToolButton* AddButton(const char* hint, const char* objectName, const QIcon& icon);
    void AttachPlayer();
    void FileOpened(int64_t durationUs, int& screenWidth, int& screenHeight);
    void OpenPaused();
    void PreviewOpened(bool opened);
    void SeekPressed();
    void SeekReleased();
    void ShowSoundState();
    // ---- PreviewPanelPicture.cpp
    void RoutePictures();
    TVideoSurface* ShownSurface() const;
    void PictureAreaResized(QSize size);
    void LargeViewClosed();
    // ---- PreviewPanelSteering.cpp
    void FollowPosition(int64_t positionUs);
    void ShowTime(int64_t positionUs);
    void SeekBy(int64_t deltaUs);
    void StepPicture(int direction);
    void ChangeVolume(int delta);
    // ---- PreviewPanelSnapshot.cpp
    void BuildSnapshotMenu();
    void CheckTypeEntry(TSnapshotType type);
    void ChooseType(TSnapshotType type);
    void OpenSnapshotFolder();
    void SetSnapshotFolder();
    void PlayCameraSound();

    kx::TIniFile& settings_;
    IUserPrompts& prompts_;
    IDesktopShell& shell_;
    TDiagnosticLog& log_;
    static constexpr int ShutDownLimitMs = 3000;
    std::unique_ptr<kx::TFFPlayer> player_;
    bool playerStuck_ = false; // ShutDown gave up waiting for the player
    kx::TSoundClip cameraSound_;
    std::function<bool()> rowSelected_;
    QString previewFile_;            // the source of the row last selected
    int64_t previewDurationUs_ = -1; // as the player reported it when the file opened
    int64_t shownPositionUs_ = 0;    // in the time label

    TVideoSurface* surface_ = nullptr;
    std::shared_ptr<TPictureRoute> route_;
    QPointer<TPictureWindow> large_;
    TSeekBar* seekBar_ = nullptr;
    QLabel* time_ = nullptr;
    QToolButton* play_ = nullptr;
    QToolButton* pause_ = nullptr;
    QToolButton* stop_ = nullptr;
    QToolButton* sound_ = nullptr;
    QToolButton* snapshot_ = nullptr;
    QToolButton* snapshotSettings_ = nullptr;
    QMenu* menu_ = nullptr;
    std::array<QAction*, 4> typeEntries_{};
};

} // namespace kx::ui
