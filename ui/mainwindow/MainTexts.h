// The main window's own texts, kept in one place: captions, hints, choices
// and messages are the program's fixed texts and tests compare them exactly.
#pragma once

namespace kx::ui::text {

inline constexpr const char* ApplicationTitle = "KestrixPSP视频转换器";
inline constexpr const char* WindowTitle = "Kestrix-PSP手机视频转换器";
// The status bar while a batch runs: "剩余时间：01:23".
inline constexpr const char* BatchTimeLeft = "剩余时间";
// Asked before a batch whose outputs will not fit: the estimate and the free space.
inline constexpr const char* OutputWillNotFit =
    "预计输出文件共需 %1，输出文件夹所在磁盘只剩 %2 可用空间，可能无法全部转换。\n仍要开始转换吗？";

// Tool bar: caption and status-bar hint per button.
inline constexpr const char* Add = "添加";
inline constexpr const char* AddHint = "添加要转换的视频音频文件";
inline constexpr const char* Remove = "移除";
inline constexpr const char* RemoveHint = "从列表中删除选中的文件";
inline constexpr const char* Clear = "清空";
inline constexpr const char* ClearHint = "清空转换列表";
inline constexpr const char* Start = "转换";
inline constexpr const char* StartHint = "开始转换视频";
inline constexpr const char* Pause = "暂停";
inline constexpr const char* PauseHint = "暂停视频转换";
inline constexpr const char* Stop = "停止";
inline constexpr const char* StopHint = "停止视频转换";
inline constexpr const char* Skin = "皮肤";
inline constexpr const char* SkinHint = "更换软件外观皮肤";
inline constexpr const char* Help = "帮助";
inline constexpr const char* HelpHint = "软件帮助";

// Add menu and help menu.
inline constexpr const char* AddOneFile = "添加一个视频文件";
inline constexpr const char* AddSeveralFiles = "添加多个视频文件";
inline constexpr const char* HelpSystem = "帮助系统?";
inline constexpr const char* OnlineUpdate = "网上升级...";
inline constexpr const char* WebSite = "软件网站";
inline constexpr const char* SupportMail = "作者联系信箱";
inline constexpr const char* About = "关于软件";
inline constexpr const char* HelpFileName = "help.html";
inline constexpr const char* WebSiteAddress = "https://kestrix.org/";
inline constexpr const char* SupportMailAddress = "mailto:support@kestrix.org";

// List box buttons.
inline constexpr const char* MoveUp = "上移";
inline constexpr const char* MoveDown = "下移";
inline constexpr const char* Information = "信息";

// Settings box.
inline constexpr const char* OutputFolderLabel = "输出文件存放目录：";
inline constexpr const char* Browse = "浏览...";
inline constexpr const char* Open = "打开";
inline constexpr const char* BrowseTitle = "选择输出文件存放目录";
inline constexpr const char* ExistingFileLabel = "如果输出文件存在：";
inline constexpr const char* ExistingNewName = "自动生成相应的新文件名";
inline constexpr const char* ExistingOverwrite = "直接覆盖该文件";
inline constexpr const char* AfterAllLabel = "全部文件转换完毕后：";
inline constexpr const char* AfterAllNothing = "无任何操作";
inline constexpr const char* AfterAllPowerOff = "直接关闭计算机";
inline constexpr const char* AfterAllOpenFolder = "打开文件夹查看转换的文件";

// Status bar and log when the saved output folder cannot be made at start:
// before + the folder + "（" + the reason + "）" + after + the default folder.
inline constexpr const char* OutputFolderUnusableBefore = "无法创建输出文件存放目录 ";
inline constexpr const char* OutputFolderUnusableAfter = "，本次使用默认目录 ";

// Message boxes.
inline constexpr const char* CaptionHint = "提示";
inline constexpr const char* CaptionHintInfo = "提示信息";
inline constexpr const char* SelectBeforeRemove = "请先选择您需要删除的项目！";
inline constexpr const char* ConfirmStop = "您确实要终止目前的转换工作吗？";
// A chosen folder (output or snapshots) whose name the settings file cannot hold.
inline constexpr const char* FolderNameHasControl =
    "该文件夹的名称中含有换行符等控制字符，无法保存到设置文件中，请选择其他文件夹！";

// Adding many files.
inline constexpr const char* ProbingFiles = "正在分析文件...";
inline constexpr const char* CancelAdd = "取消"; // ends an add of several files

} // namespace kx::ui::text
