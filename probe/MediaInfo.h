// The texts of the media information window: what the prober says about a
// file's container, its first video stream and its first audio stream, each
// value built from the prober's records (no cutting of its description text).
#pragma once

#include <optional>
#include <string>

#include "probe/AVProbe.h"

namespace kx {

// What the prober answered for one file.
struct TMediaInfoFacts {
    std::string FileName;
    std::string FormatName;
    std::string FormatLongName;
    int64_t FileSize = -1; // bytes
    TFileStreamInfo File;
    bool HasVideo = false;
    TVideoStreamInfo Video;
    std::string VideoLine; // the first video stream's description line
    bool HasAudio = false;
    TAudioStreamInfo Audio;
    std::string AudioLine; // the first audio stream's description line
};

// The window's values, one per label.
struct TMediaInfoTexts {
    // "文件格式信息"
    std::string FileName;       // "文件名：" the name without its folder
    std::string FormatName;     // "文件格式："
    std::string Duration;       // "播放时长：" " hh:mm:ss" or " N/A"
    std::string FileSize;       // "文件大小：" " 1.23 MB"
    std::string BitRate;        // "比特率：" " 128 kb/s" or " N/A"
    std::string FormatLongName; // "文件格式全名："
    std::string Extension;      // "文件扩展名：" with its dot
    // "视频格式信息"
    std::string VideoSize;    // "视频分辨率：" "320*240"
    std::string FrameRate;    // "视频帧率：" "25.00"
    std::string VideoBitRate; // "视频比特率：" "512  kbps"
    std::string VideoStream;  // "视频流信息："
    // "音频格式信息"
    std::string SampleRate;   // "音频采样率："
    std::string Channels;     // "音频声道："
    std::string AudioBitRate; // "音频比特率："
    std::string AudioStream;  // "音频流信息："
};

// The shown text of a missing stream and of its values.
inline constexpr const char* NoStreamText = "无";

TMediaInfoTexts MediaInfoTexts(const TMediaInfoFacts& facts);

// The stream's description from its "Video:" or "Audio:" on, without its
// times (", StartTime: ..." and ", Duration: ..."); the whole line when the
// label is missing.
std::string StreamDescription(const std::string& line, const std::string& label);

// Opens `fileName` with `probe`, gathers its facts and closes it again;
// nullopt when the file cannot be opened as media.
std::optional<TMediaInfoFacts> ReadMediaInfoFacts(TCustomAVProbe& probe,
                                                  const std::string& fileName);

} // namespace kx
