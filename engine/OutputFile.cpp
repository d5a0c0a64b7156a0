// Creating one output file of a task (TOutputBuilder).
#include <algorithm>
#include <ctime>

#include "engine/detail/OutputBuilder.h"

#include "engine/detail/FFmpeg.h"
#include "engine/detail/OutputWriting.h"
#include "engine/detail/PrivateOptions.h"
#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "platform/FileUtils.h"
#include "media/MediaHelpers.h"
#include "platform/StrUtils.h"
#include "media/UnicodeProtocol.h"

namespace kx {

namespace {

// ISO 8601 in UTC, as the muxers expect "creation_time".
std::string CreationTimeText(int64_t secondsSince1970) {
    // Converts to broken-down UTC with gmtime_r; strftime writes whole seconds followed by six
    // literal zero fraction digits.
    const std::time_t time = static_cast<std::time_t>(secondsSince1970);
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
    return text;
}

// Sets the integer only when the muxer has private data and declares the option; otherwise the
// value is dropped without error.
void SetPrivateInt(AVFormatContext* oc, const char* name, int64_t value) {
    if (oc->priv_data != nullptr && MuxerKnowsOption(oc->oformat, name))
        lav::av_opt_set_int(oc->priv_data, name, value, 0);
}

} // namespace

// With join set, the loop bound min(InputCount(), 1) inspects only the first input, or none when
// there are no inputs; a media type outside the listed ones throws FFmpegException.
void TCustomFFmpeg::CheckInputStreamKinds(bool join, bool& hasVideo, bool& hasAudio,
                                          bool& hasSubtitle) const {
    hasVideo = hasAudio = hasSubtitle = false;
    const int count = join ? std::min(InputCount(), 1) : InputCount();
    for (int i = 0; i < count; ++i) {
        for (const TStreamFacts& stream : inputs_[i]->Facts.Streams) {
            switch (stream.CodecType) {
            case AVMEDIA_TYPE_VIDEO:
                hasVideo = true;
                break;
            case AVMEDIA_TYPE_AUDIO:
                hasAudio = true;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                hasSubtitle = true;
                break;
            case AVMEDIA_TYPE_UNKNOWN:
            case AVMEDIA_TYPE_DATA:
            case AVMEDIA_TYPE_ATTACHMENT:
                break;
            default:
                throw FFmpegException("invalid codec_type of input file");
            }
        }
    }
}

// Returns the new output count, or -1 with the reason left in lastErrorText_; each call makes a
// fresh TOutputBuilder bound to the task's settings.
int TCustomFFmpeg::OpenOutputFile(const std::string& fileName, bool join) {
    return TOutputBuilder(*this).Open(fileName, join);
}

TOutputBuilder::TOutputBuilder(TCustomFFmpeg& task)
    : task_(task), settings_(task.settings_), optionContexts_(task.optionContexts_) {}

// Steps run in a fixed order, because later ones read what earlier ones set: room check, format
// choice, context allocation, streams, metadata, file check, registration, muxer options.
int TOutputBuilder::Open(const std::string& fileName, bool join) {
    TFFmpegSettings& s = settings_;
    if (!HasRoomFor(join))
        return -1;
    task_.usingFilters_ = !s.VideoFilters.empty();
    const AVOutputFormat* format = ChooseFormat(fileName);
    if (format == nullptr)
        return -1;

    auto output = std::make_shared<TOutputFile>();
    output->FileName = fileName;
    if (lav::avformat_alloc_output_context2(&output->Context, format, nullptr,
                                            FileNameToURL(fileName).c_str()) < 0)
        throw FFmpegException("avformat_alloc_context failed");
    try {
        CreateOutputStreams(*output, join);
    } catch (const Exception& e) {
        Fail(e.Message());
        return -1;
    }
    SetFileMetadata(output->Context);
    if (!CheckOutputFile(fileName, format))
        return -1;
    // Registered before the muxer options; when those options fail, the entry is popped again,
    // leaving the list as it was.
    task_.outputs_.push_back(output);
    try {
        SetMuxerParams(*output);
    } catch (const Exception& e) {
        task_.outputs_.pop_back();
        Fail(e.Message());
        return -1;
    }
    // Stream ids were read from this map while creating streams; zeroing it gives the next
    // output's streams id 0 unless ids are set again.
    s.StreamIdMap.fill(0);
    if (join && task_.InputCount() > 1)
        ApplyJoin();
    // A join of three inputs into a first output leaves three table entries, so 3 is returned.
    return task_.OutputCount();
}

void TOutputBuilder::Fail(std::string message) {
    task_.lastErrorText_ = std::move(message);
}

bool TOutputBuilder::HasRoomFor(bool join) {
    if (task_.joining_) {
        Fail("Cannot join more than one output file.");
        return false;
    }
    // A join of N inputs needs N table entries: with maxFiles_ 4 and one output open, joining 3
    // inputs gives 1 + 3 = 4 and passes, while 4 inputs give 5 and fail.
    const int entries = join && task_.InputCount() > 1 ? task_.InputCount() : 1;
    if (task_.OutputCount() + entries > task_.maxFiles_) {
        Fail(Format("max output files %d reached", task_.maxFiles_));
        return false;
    }
    return true;
}

// The forced format (used once) or the one the file name suggests.
const AVOutputFormat* TOutputBuilder::ChooseFormat(const std::string& fileName) {
    TFFmpegSettings& s = settings_;
    if (s.ForcedFormatName.empty()) {
        const AVOutputFormat* format = lav::av_guess_format(nullptr, fileName.c_str(), nullptr);
        if (format == nullptr)
            Fail(Format("Unable to find a suitable output format for '%s'", fileName.c_str()));
        return format;
    }
    const AVOutputFormat* format =
        lav::av_guess_format(s.ForcedFormatName.c_str(), nullptr, nullptr);
    if (format == nullptr) {
        Fail(Format("Requested output format '%s' is not a suitable output format",
                    s.ForcedFormatName.c_str()));
        return nullptr;
    }
    // The forced name is cleared only after it resolves, so an unknown name stays set for the next
    // call.
    s.ForcedFormatName.clear();
    return format;
}

// The recording time and the given metadata, which are used once.
void TOutputBuilder::SetFileMetadata(AVFormatContext* oc) {
    TFFmpegSettings& s = settings_;
    if (s.RecordingTimestamp != 0)
        lav::av_dict_set(&oc->metadata, "creation_time",
                         CreationTimeText(s.RecordingTimestamp).c_str(), 0);
    // Set from the last pair to the first, so that of a repeated key the first given wins.
    for (auto it = s.Metadata.rbegin(); it != s.Metadata.rend(); ++it)
        lav::av_dict_set(&oc->metadata, it->first.c_str(), it->second.c_str(), 0);
    // Cleared so the next output starts with no metadata of its own.
    s.Metadata.clear();
}

// The file itself is created when the run starts (OpenOutputForWriting): here
// it is only checked, so that a task that never runs changes nothing.
bool TOutputBuilder::CheckOutputFile(const std::string& fileName, const AVOutputFormat* format) {
    // Formats flagged as needing a number require a numbering pattern that av_filename_number_test
    // accepts.
    if ((format->flags & AVFMT_NEEDNUMBER) != 0 &&
        lav::av_filename_number_test(fileName.c_str()) == 0) {
        Fail(fileName + ": " + "Number syntax expected in filename");
        return false;
    }
    // Formats that write no file skip the input clash and creation checks.
    if ((format->flags & AVFMT_NOFILE) != 0)
        return true;
    if (IsOwnInput(fileName)) {
        Fail(fileName + ": " + OutputIsInput);
        return false;
    }
    if (std::string error = OutputCreationError(fileName); !error.empty()) {
        Fail(std::move(error));
        return false;
    }
    return true;
}

bool TOutputBuilder::IsOwnInput(const std::string& fileName) const {
    // Files are compared by id rather than by name, so another spelling of an input's path is
    // still caught; a name with no id is treated as not being an input.
    const std::optional<TFileId> output = FileIdOf(fileName);
    if (!output)
        return false;
    for (const auto& input : task_.inputs_)
        if (FileIdOf(input->FileName) == output)
            return true;
    return false;
}

void TOutputBuilder::CreateOutputStreams(TOutputFile& output, bool join) {
    TFFmpegSettings& s = settings_;
    const AVOutputFormat* format = output.Context->oformat;
    // A kind is wanted when it is copied, named, or has a format default codec; it is then kept
    // only if an inspected input has that kind and the kind is not disabled. A format with no
    // default subtitle codec, no subtitle name and no copy gets no subtitle stream.
    bool video =
        s.VideoStreamCopy || format->video_codec != AV_CODEC_ID_NONE || !s.VideoCodecName.empty();
    bool audio =
        s.AudioStreamCopy || format->audio_codec != AV_CODEC_ID_NONE || !s.AudioCodecName.empty();
    bool subtitle = s.SubtitleStreamCopy || format->subtitle_codec != AV_CODEC_ID_NONE ||
                    !s.SubtitleCodecName.empty();
    if (task_.InputCount() > 0) {
        bool inVideo = false, inAudio = false, inSubtitle = false;
        try {
            task_.CheckInputStreamKinds(join, inVideo, inAudio, inSubtitle);
        } catch (const Exception& e) {
            throw FFmpegException("check_audio_video_sub_inputs fail: " + e.Message());
        }
        video = video && inVideo;
        audio = audio && inAudio;
        subtitle = subtitle && inSubtitle;
    }
    video = video && !s.VideoDisabled;
    audio = audio && !s.AudioDisabled;
    subtitle = subtitle && !s.SubtitleDisabled;

    // Each creator's exception is rewrapped with the step's name; video, audio and subtitle are
    // created in that order, which fixes their stream indices.
    auto create = [&](bool wanted, const char* what, void (TOutputBuilder::*make)(TOutputFile&)) {
        if (!wanted)
            return;
        try {
            (this->*make)(output);
        } catch (const Exception& e) {
            throw FFmpegException(Format("%s fail: %s", what, e.what()));
        }
    };
    create(video, "new_video_stream", &TOutputBuilder::NewVideoStream);
    create(audio, "new_audio_stream", &TOutputBuilder::NewAudioStream);
    create(subtitle, "new_subtitle_stream", &TOutputBuilder::NewSubtitleStream);
}

void TOutputBuilder::SetMuxerParams(TOutputFile& output) {
    const TFFmpegSettings& s = settings_;
    AVFormatContext* oc = output.Context;
    // Private options the muxer does not declare are skipped; a declared one with a rejected value
    // throws, which Open reports after removing the output.
    for (const auto& [name, value] : s.MuxerPrivateOptions) {
        if (oc->priv_data == nullptr || !MuxerKnowsOption(oc->oformat, name))
            continue;
        if (lav::av_opt_set(oc->priv_data, name.c_str(), value.c_str(), 0) < 0)
            throw FFmpegException(
                Format("%s: Invalid encoding parameters", output.FileName.c_str()));
    }
    // Preload and max delay are given in seconds and stored in microseconds: 0.5 becomes 500000.
    SetPrivateInt(oc, "preload", static_cast<int64_t>(s.MuxPreload * 1000000));
    SetPrivateInt(oc, "loop", s.LoopOutput);
    oc->max_delay = static_cast<int>(s.MuxMaxDelay * 1000000);
    oc->flags |= AVFMT_FLAG_NONBLOCK;
    CopyContextOptions(oc, optionContexts_.Format, AV_OPT_FLAG_ENCODING_PARAM,
                       optionContexts_.Names);
}

// All inputs go one after another into the output just created: the table
// holds it once per input, and the length is the sum of the inputs.
void TOutputBuilder::ApplyJoin() {
    // Setting joining_ makes HasRoomFor refuse any further output.
    task_.joining_ = true;
    int64_t totalUs = 0;
    for (const auto& input : task_.inputs_)
        if (input->Facts.DurationUs != AV_NOPTS_VALUE)
            totalUs += input->Facts.DurationUs;
    // Inputs of unknown length add nothing: inputs of 60 s and unknown length give 60000000 us;
    // when the known lengths sum to 0, the total is -1.
    task_.totalLengthUs_ = totalUs == 0 ? -1 : totalUs;
    const std::shared_ptr<TOutputFile> output = task_.outputs_.back();
    // Entries 1 to N-1 are the same shared object, so ExpectedOutputs, which skips repeated
    // pointers, still checks the file only once.
    for (int i = 1; i < task_.InputCount(); ++i)
        task_.outputs_.push_back(output);
}

} // namespace kx
