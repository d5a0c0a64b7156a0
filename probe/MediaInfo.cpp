/*
 * Turns a prober's answers into the media information window's texts in two steps.
 * ReadMediaInfoFacts opens the file, copies the container record, the first video and audio
 * records and their description lines, then closes the prober. MediaInfoTexts formats those facts
 * into display strings without touching the prober again. A missing stream gets NoStreamText for
 * all four of its values, and most unknown numbers show "N/A".
 */
#include "probe/MediaInfo.h"

#include <cstdio>

#include "platform/FileUtils.h"
#include "media/MediaHelpers.h"
#include "probe/detail/ProbeContext.h"
#include "probe/detail/ProbeHelpers.h"

namespace kx {
namespace {

// "hh:mm:ss" of a duration, the milliseconds left off.
std::string WholeSeconds(int64_t durationUs) {
    // The stamp is cut at its last dot; a stamp without a dot is kept whole.
    const std::string stamp = FormatTimestamp(durationUs);
    const size_t dot = stamp.rfind('.');
    return dot == std::string::npos ? stamp : stamp.substr(0, dot);
}

// Integer division truncates: 128999 gives "128  kbps", and zero or negative rates give 0. The two
// spaces are part of the shown text.
std::string Kbps(int32_t bitRate) {
    return std::to_string(bitRate > 0 ? bitRate / 1000 : 0) + "  kbps";
}

// 25/1 gives "25.00" and 30000/1001 gives "29.97". A zero or negative term gives N/A instead of
// dividing.
std::string FrameRateText(int32_t num, int32_t den) {
    if (num <= 0 || den <= 0)
        return "N/A";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(num) / den);
    return text;
}

// One and two channels get their own names. Other positive counts get the number plus a suffix, so
// 6 gives "6" then the suffix.
std::string ChannelsText(int32_t channels) {
    if (channels == 1)
        return "单声道";
    if (channels == 2)
        return "立体声";
    if (channels <= 0)
        return "N/A";
    return std::to_string(channels) + "声道";
}

// The description line of a stream, without the metadata lines after it.
std::string FirstLine(const std::string& text) {
    // With no CR or LF, find_first_of returns npos and substr takes the whole text.
    return text.substr(0, text.find_first_of("\r\n"));
}

void FillFileTexts(const TMediaInfoFacts& facts, TMediaInfoTexts& texts) {
    texts.FileName = WideExtractFileName(facts.FileName);
    texts.FormatName = facts.FormatName;
    // A negative duration (-1 when unknown) shows N/A; otherwise the microseconds become hh:mm:ss.
    texts.Duration = " " + (facts.File.Duration < 0 ? "N/A" : WholeSeconds(facts.File.Duration));
    texts.FileSize = " " + FormatFileSize(facts.FileSize);
    // Below 1 bit/s shows N/A; 256000 gives " 256 kb/s".
    texts.BitRate =
        facts.File.BitRate < 1 ? " N/A" : " " + std::to_string(facts.File.BitRate / 1000) + " kb/s";
    texts.FormatLongName = facts.FormatLongName;
    texts.Extension = ExtractFileExt(facts.FileName);
}

void FillVideoTexts(const TMediaInfoFacts& facts, TMediaInfoTexts& texts) {
    if (!facts.HasVideo) {
        // One missing stream fills all four of its values with the same text.
        texts.VideoSize = texts.FrameRate = texts.VideoBitRate = texts.VideoStream = NoStreamText;
        return;
    }
    const TVideoStreamInfo& video = facts.Video;
    texts.VideoSize = std::to_string(video.Width) + "*" + std::to_string(video.Height);
    texts.FrameRate = FrameRateText(video.FrameRateNum, video.FrameRateDen);
    texts.VideoBitRate = Kbps(video.BitRate);
    texts.VideoStream = StreamDescription(facts.VideoLine, "Video:");
}

void FillAudioTexts(const TMediaInfoFacts& facts, TMediaInfoTexts& texts) {
    if (!facts.HasAudio) {
        texts.SampleRate = texts.Channels = texts.AudioBitRate = texts.AudioStream = NoStreamText;
        return;
    }
    const TAudioStreamInfo& audio = facts.Audio;
    texts.SampleRate = audio.SampleRate > 0 ? std::to_string(audio.SampleRate) : "N/A";
    texts.Channels = ChannelsText(audio.Channels);
    texts.AudioBitRate = Kbps(audio.BitRate);
    texts.AudioStream = StreamDescription(facts.AudioLine, "Audio:");
}

} // namespace

// Example: "Stream #0, 1/90000: Video: h264, 25 fps, StartTime: 1.000000, Duration: 00:01:00.00"
// becomes "Video: h264, 25 fps". Each marker erases to the end of the text, so whichever comes
// first removes both.
std::string StreamDescription(const std::string& line, const std::string& label) {
    const std::string first = FirstLine(line);
    const size_t from = first.find(label);
    std::string text = from == std::string::npos ? first : first.substr(from);
    for (const char* times : {", StartTime:", ", Duration:"}) {
        const size_t at = text.find(times);
        if (at != std::string::npos)
            text.erase(at);
    }
    return text;
}

TMediaInfoTexts MediaInfoTexts(const TMediaInfoFacts& facts) {
    TMediaInfoTexts texts;
    // Each filler writes its own fields, so the order of the three calls does not matter.
    FillFileTexts(facts, texts);
    FillVideoTexts(facts, texts);
    FillAudioTexts(facts, texts);
    return texts;
}

std::optional<TMediaInfoFacts> ReadMediaInfoFacts(TCustomAVProbe& probe,
                                                  const std::string& fileName) {
    // On failure, nullopt is returned and the reason stays in the prober's LastError.
    if (!probe.Open(fileName, ""))
        return std::nullopt;
    TMediaInfoFacts facts;
    facts.FileName = probe.FileName();
    facts.FormatName = probe.FormatName();
    facts.FormatLongName = probe.FormatLongName();
    facts.FileSize = probe.FileSize();
    // The result is ignored: Open succeeded, so the context exists.
    probe.GetFileStreamInfo(facts.File);
    // Asked only when the stream exists: the queries log an error otherwise.
    if (probe.FirstVideoStream() >= 0 && probe.GetVideoStreamInfo(-1, facts.Video)) {
        facts.HasVideo = true;
        // DescribeStream reads the open context, so this must run before the Close below.
        facts.VideoLine = DescribeStream(FormatContextOf(probe), probe.FirstVideoStream());
    }
    if (probe.FirstAudioStream() >= 0 && probe.GetAudioStreamInfo(-1, facts.Audio)) {
        facts.HasAudio = true;
        facts.AudioLine = DescribeStream(FormatContextOf(probe), probe.FirstAudioStream());
    }
    // The facts hold copies, so they outlive the closed prober.
    probe.Close();
    return facts;
}

} // namespace kx
