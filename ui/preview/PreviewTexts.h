// The preview panel's fixed texts: button hints, the snapshot menu and the
// messages. Tests compare them exactly.
#pragma once

namespace kx::ui::text {

inline constexpr const char* PreviewBox = "预览";
inline constexpr const char* PreviewPicture = "预览画面";
inline constexpr const char* SeekBar = "播放进度";
inline constexpr const char* Play = "播放";
inline constexpr const char* PausePlayback = "暂停";
inline constexpr const char* StopPlayback = "停止";
inline constexpr const char* Sound = "声音/静音";
inline constexpr const char* TakeSnapshot = "捕捉快照";
inline constexpr const char* SnapshotSettings = "快照设置";
inline constexpr const char* PlaybackTime = "播放时间"; // the "00:01:23 / 00:04:56" label
// The sound button's hint with the volume: "声音/静音（音量 50%）".
inline constexpr const char* VolumeHint = "%1（音量 %2%）";

inline constexpr const char* OpenSnapshotFolder = "打开快照目录";
inline constexpr const char* SetSnapshotFolder = "设置快照目录";
inline constexpr const char* SnapshotTypeMenu = "快照保存类型";
inline constexpr const char* SnapshotTypeEntries[4] = {"BMP图片", "JPG图片", "GIF图片", "PNG图片"};
inline constexpr const char* SnapshotFolderTitle = "选择快照文件存放目录";

inline constexpr const char* SnapshotTaken =
    "已经为您捕获视频快照，您可以点击“快照设置”按钮打开快照目录查看图片。";
// A file is open but no picture of it has been shown yet (or it has none).
inline constexpr const char* SnapshotNoPicture = "还没有显示画面，没有保存快照。";
// A snapshot that could not be written; followed by the file and the reason.
inline constexpr const char* SnapshotFailed = "视频快照保存失败：";

inline constexpr const char* CameraSound = "sounds/cam.wav";

} // namespace kx::ui::text
