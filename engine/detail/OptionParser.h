// The named options of a task ("vcodec", "s", "map", ...): each value is
// checked and stored in the task's settings or its map tables. A parser is
// made for each option and keeps nothing of its own.
#pragma once

#include <initializer_list>
#include <string>

namespace kx {

class TCustomFFmpeg;
struct TFFmpegSettings;

// True when `name` equals one of `names`.
bool NameIsOneOf(const std::string& name, std::initializer_list<const char*> names);

class TOptionParser {
public:
    explicit TOptionParser(TCustomFFmpeg& task);

    // Applies a named option; false when the name is none of them (the
    // caller then tries the library options). Raises FFmpegException,
    // EAssertionFailed or EConvertError on a bad value.
    bool Parse(const std::string& name, const std::string& value);
    // The encoder name of a kind of stream; "copy" asks for a stream copy.
    void SetCodecName(int mediaType, const std::string& value);

private:
    bool ParseDoNothingOrLogOption(const std::string& name, const std::string& value);
    bool ParseTimingOption(const std::string& name, const std::string& value);
    bool ParseVideoOption(const std::string& name, const std::string& value);
    bool ParseVideoFrameOption(const std::string& name, const std::string& value);
    bool ParseVideoCodingOption(const std::string& name, const std::string& value);
    bool ParseAudioOption(const std::string& name, const std::string& value);
    bool ParseOtherOption(const std::string& name, const std::string& value);
    void SetForcedFormat(const std::string& value);
    void SetPixelFormat(const std::string& value);
    void AddMetadata(const std::string& value);
    void SetBitRateOption(const std::string& name, const std::string& value);
    void SetFrameSize(const std::string& value);
    void SetAspect(const std::string& value);
    void SetCrop(const std::string& name, const std::string& value);
    void SetMatrix(const std::string& name, const std::string& value);
    void AddStreamMap(const std::string& value);
    void AddMetaDataMap(const std::string& value);
    void AddBitstreamFilter(const std::string& name, const std::string& value);
    void SetTimeScale(const std::string& value);
    void SetStreamId(const std::string& name, const std::string& value);
    void NewStreamForLastOutput(int mediaType);

    TCustomFFmpeg& task_;
    TFFmpegSettings& settings_; // the task's
};

} // namespace kx
