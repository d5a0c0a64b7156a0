// A message meant for the user: the windows show it as a message box, the
// command-line program prints it, tests read its text.
#pragma once

#include <string>
#include <utility>

namespace kx {

enum TMessageIcon { miInformation, miWarning, miError };

struct TUserMessage {
    std::string Text;
    std::string Caption;
    TMessageIcon Icon = miInformation;
};

// The fixed texts of the profile windows and the add commands, kept in one place.
namespace msg {
inline constexpr const char* CaptionHint = "提示";
inline constexpr const char* NoProfileSelected = "请选择一个要转换的类型,然后点击“下一步”按钮！";
inline constexpr const char* DigitsOnly = "对不起，这里只能输入数字！";
inline constexpr const char* ClipStopAfterEnd = "截取时间设置错误，不允许停止时间大于时间长度！";
inline constexpr const char* ClipStopNotAfterStart =
    "截取时间设置错误，不允许起始时间大于等于停止时间！";
inline constexpr const char* NoOptionSet = "该格式没有可用的选项设置，请返回重新选择转换格式！";
inline constexpr const char* UnknownMediaFile = "无法识别的音频或视频文件！";
inline constexpr const char* QueueFull = "转换列表已满（最多501个文件），请先清空列表后再添加！";
} // namespace msg

inline TUserMessage HintMessage(std::string text) {
    return TUserMessage{std::move(text), msg::CaptionHint, miInformation};
}

} // namespace kx
