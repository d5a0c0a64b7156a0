// The fixed texts of the format chooser and the options window. The messages
// they show live with their rules (profiles/UserMessage.h).
#pragma once

namespace kx::ui::ptext {

// This is both the chooser's window title and its tab widget's accessible name.
inline constexpr const char* ChooserTitle = "选择转换格式";
inline constexpr const char* ChooserPrompt = "请选择您要转换的影片格式：";
// Caption of the chooser's button that runs GoOn, which closes the dialog with NextStep only when
// the active tab has a selection.
inline constexpr const char* Next = "下一步";
// Caption of the chooser's button wired to reject, which tells the model to cancel before the
// dialog closes.
inline constexpr const char* Cancel = "取消";

inline constexpr const char* OptionsTitle = "选项设置";
inline constexpr const char* Source = "视频源：";
inline constexpr const char* Preview = "预览视频";
inline constexpr const char* VideoEncoder = "视频编码器：";
inline constexpr const char* VideoGroup = "视频编码详细设置";
inline constexpr const char* VideoBitRate = "视频比特率：";
inline constexpr const char* FrameSize = "视频分辨率：";
inline constexpr const char* FrameRate = "视频帧率：";
inline constexpr const char* Filters = "视频滤镜：";
inline constexpr const char* HorizontalFlip = "视频图像水平翻转";
inline constexpr const char* VerticalFlip = "视频图像垂直翻转";
inline constexpr const char* Negative = "视频显示底片效果";
inline constexpr const char* AudioEncoder = "音频编码器：";
inline constexpr const char* AudioGroup = "音频编码详细设置";
inline constexpr const char* AudioBitRate = "音频比特率：";
inline constexpr const char* SampleRate = "音频采样率：";
inline constexpr const char* Channels = "声道设置：";
inline constexpr const char* AspectMode = "视频缩放模式：";
inline constexpr const char* Volume = "音量调节：";
inline constexpr const char* ClipGroup = "分割截取视频";
inline constexpr const char* ClipAllowed = "允许截取视频";
inline constexpr const char* ClipStart = "转换起始时间：";
inline constexpr const char* ClipStop = "转换停止时间：";
inline constexpr const char* Hours = "时";
inline constexpr const char* Minutes = "分";
inline constexpr const char* Seconds = "秒";
inline constexpr const char* Accept = "确定";

} // namespace kx::ui::ptext
