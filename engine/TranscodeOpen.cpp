// Transcode set-up, second half: opening the encoders and decoders, the
// input timestamps, metadata and chapter copies, bitstream filters, the file
// headers and the stream mapping; and closing the codecs at the end.
#include <algorithm>
#include <cstring>

#include "engine/detail/OutputWriting.h"
#include "engine/detail/TranscodeTypes.h"
#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"
#include "media/FFmpegLogger.h"
#include "media/MediaHelpers.h"
#include "platform/StrUtils.h"

namespace kx {

namespace {

// Opens the decoders and encoders of a run, copies file metadata and chapters into the outputs,
// builds the bitstream filter chains, writes the file headers and closes the codecs again.
// OpenDecoders comes before OpenEncoders, so PrepareSubtitleEncoder can copy a decoder's styles
// header. Several output entries can share one TEncoderSide, and only the entry whose index equals
// the side's TableIndex opens its encoder or builds its filters. SetStreamFromEncoder and then
// InitBitstreamFilters rewrite each muxer stream's parameters, and WriteHeaders reads them. Each
// failure throws FFmpegException, often after ListStreamMapping has logged the mapping;
// TDictionary frees its dictionary when it leaves scope.
struct TDictionary {
    AVDictionary* Dict = nullptr;
    ~TDictionary() { lav::av_dict_free(&Dict); }
};

// For file 0, stream 1 this gives "#0.1 (" followed by the media type's name and ")".
std::string StreamLabel(int file, int stream, int mediaType) {
    return Format("#%d.%d (%s)", file, stream, MediaTypeName(mediaType).c_str());
}

// Sets "key=value:key=value" on a bitstream filter; a bare value sets its first option.
void SetFilterArgs(AVBSFContext* bsf, const std::string& args) {
    // The loop runs until rest is empty, so each CutToken call has to remove the piece it hands
    // back in pair from rest.
    std::string rest = args;
    while (!rest.empty()) {
        std::string pair;
        CutToken(rest, ":", true, pair);
        // "a=1" gives key "a" and value "1"; "5" has no '=' and gives an empty key with the whole
        // piece "5" as its value.
        const size_t eq = pair.find('=');
        std::string key = eq == std::string::npos ? std::string() : pair.substr(0, eq);
        const std::string value = eq == std::string::npos ? pair : pair.substr(eq + 1);
        // A bare value goes to the first option that av_opt_next lists for the filter's private
        // data.
        if (key.empty() && bsf->priv_data != nullptr) {
            const AVOption* first = lav::av_opt_next(bsf->priv_data, nullptr);
            if (first != nullptr)
                key = first->name;
        }
        // The error quotes the whole piece, and it is raised when no key could be found, when the
        // filter has no private options, or when av_opt_set rejects the value.
        if (key.empty() || bsf->priv_data == nullptr ||
            lav::av_opt_set(bsf->priv_data, key.c_str(), value.c_str(), 0) < 0)
            throw FFmpegException(Format("Invalid argument '%s' for bitstream filter %s",
                                         pair.c_str(), bsf->filter->name));
    }
}

} // namespace

// Text subtitle encoders start from the styles header of the decoder.
void TTranscoder::PrepareSubtitleEncoder(AVCodecContext* enc, const TInputStreamState& ist) {
    // An encoder with no time base set counts in microseconds.
    if (enc->time_base.num == 0)
        enc->time_base = AV_TIME_BASE_Q;
    const AVCodecContext* dec = ist.Decoder;
    // A header the encoder already has is kept; nothing is copied without an open decoder that
    // carries a header.
    if (dec == nullptr || dec->subtitle_header == nullptr || enc->subtitle_header != nullptr)
        return;
    // One zeroed byte more than memcpy fills, so the copied header always ends with a terminating
    // zero.
    enc->subtitle_header = static_cast<uint8_t*>(lav::av_mallocz(dec->subtitle_header_size + 1));
    if (enc->subtitle_header == nullptr)
        throw FFmpegException("av_mallocz fail");
    std::memcpy(enc->subtitle_header, dec->subtitle_header, dec->subtitle_header_size);
    enc->subtitle_header_size = dec->subtitle_header_size;
}

// Only the owning entry opens a shared encoder, and a side that is already open is skipped, so
// each encoder is opened once.
void TTranscoder::OpenEncoders() {
    for (size_t i = 0; i < outputStreams_.size(); ++i) {
        TOutputStreamState& ost = outputStreams_[i];
        // Joined entries share the first entry's encoders.
        if (ost.Encoding && !ost.Side->Open && ost.Side->TableIndex == static_cast<int>(i))
            OpenEncoder(ost);
    }
    // Copied streams hand their packets over in the input stream's time base.
    for (size_t i = 0; i < outputStreams_.size(); ++i) {
        TOutputStreamState& ost = outputStreams_[i];
        // Copy streams run no encoder, so the packets keep the input stream's time base; only the
        // owning entry sets it.
        if (ost.Side->Out->StreamCopy && ost.Side->TableIndex == static_cast<int>(i))
            ost.Side->PacketTimeBase = inputStreams_[ost.Source].Stream->time_base;
    }
    PlaceAudioStarts();
}

// The fail lambda logs and then throws and never returns, so the lines after each fail call may
// assume success.
void TTranscoder::OpenEncoder(TOutputStreamState& ost) {
    TEncoderSide& side = *ost.Side;
    AVCodecContext* enc = side.Enc;
    const std::string label = StreamLabel(ost.File, ost.Index, enc->codec_type);
    const auto fail = [&](const std::string& message) {
        ListStreamMapping();
        Log(&task_, llError, message);
        throw FFmpegException(message);
    };
    // An encoder chosen for the output wins; otherwise the first encoder for the codec id is used.
    const AVCodec* codec =
        side.Out->Encoder != nullptr ? side.Out->Encoder : lav::avcodec_find_encoder(enc->codec_id);
    if (codec == nullptr)
        fail(Format("Encoder (codec id %d) not found for output stream %s", enc->codec_id,
                    label.c_str()));
    // The subtitle header and time base have to be in place before avcodec_open2 reads the
    // context.
    if (enc->codec_type == AVMEDIA_TYPE_SUBTITLE)
        PrepareSubtitleEncoder(enc, inputStreams_[ost.Source]);
    enc->thread_count = s_.ThreadCount;
    // avcodec_open2 leaves the unused options in this dictionary; TDictionary frees it on every
    // path, the throwing ones too.
    TDictionary options;
    for (const auto& [name, value] : side.Out->EncoderOptions)
        lav::av_dict_set(&options.Dict, name.c_str(), value.c_str(), 0);
    {
        // Opening and registering happen under the same lock, so only a context that really opened
        // gets registered, and CloseCodecs relies on side.Open to match.
        CodecLockGuard lock;
        side.Open = lav::avcodec_open2(enc, codec, &options.Dict) >= 0;
        if (side.Open)
            task_.openedEncoders_.Register(enc);
    }
    if (!side.Open)
        fail(Format("Error while opening encoder for output stream %s - maybe incorrect parameters "
                    "such as bit_rate, rate, width or height. Please check error log message to "
                    "find out more detail information.",
                    label.c_str()));
    // extradata is only filled once the encoder is open.
    report_.CountGlobalHeader(enc->extradata_size);
    SetStreamFromEncoder(side);
}

// What the muxer learns from the opened encoder.
void TTranscoder::SetStreamFromEncoder(TEncoderSide& side) {
    const AVCodecContext* enc = side.Enc;
    AVStream* st = side.Stream;
    // A failed parameter copy is reported as an allocation failure.
    if (lav::avcodec_parameters_from_context(st->codecpar, enc) < 0)
        throw FFmpegException("av_mallocz fail");
    // Packets from the encoder come in its time base, so the muxer stream and PacketTimeBase both
    // take it; video also passes its frame rate on.
    st->time_base = enc->time_base;
    side.PacketTimeBase = enc->time_base;
    if (enc->codec_type == AVMEDIA_TYPE_VIDEO) {
        st->avg_frame_rate = enc->framerate;
        st->r_frame_rate = enc->framerate;
    }
}

// Only streams marked Decoding get a decoder; the others keep a null Decoder.
void TTranscoder::OpenDecoders() {
    for (TInputStreamState& ist : inputStreams_) {
        if (!ist.Decoding)
            continue;
        const AVCodecParameters* par = ist.Stream->codecpar;
        const std::string label = StreamLabel(ist.File, ist.Index, par->codec_type);
        const auto& forced = task_.Input(ist.File).Decoders;
        // A non-null decoder given for this stream index of the input wins over a lookup by codec
        // id.
        const AVCodec* codec = ist.Index < static_cast<int>(forced.size()) && forced[ist.Index]
                                   ? forced[ist.Index]
                                   : lav::avcodec_find_decoder(par->codec_id);
        if (codec == nullptr)
            throw FFmpegException(Format("Decoder (codec id %d) not found for input stream %s",
                                         par->codec_id, label.c_str()));
        // The context belongs to ist from here on; CloseCodecs frees it even if the open below
        // fails.
        ist.Decoder = lav::avcodec_alloc_context3(codec);
        if (ist.Decoder == nullptr || lav::avcodec_parameters_to_context(ist.Decoder, par) < 0)
            throw FFmpegException("av_mallocz fail");
        ist.Decoder->pkt_timebase = ist.Stream->time_base;
        const int type = par->codec_type;
        // Codec options are copied only for media types that have an option context.
        if (type >= 0 && type < OptionMediaTypes)
            CopyContextOptions(ist.Decoder, task_.optionContexts_.Codec[type],
                               OptionTypeFlag(type) | AV_OPT_FLAG_DECODING_PARAM,
                               task_.optionContexts_.Names);
        ist.Decoder->thread_count = s_.ThreadCount;
        bool opened = false;
        {
            CodecLockGuard lock;
            opened = lav::avcodec_open2(ist.Decoder, codec, nullptr) >= 0;
            if (opened) {
                task_.openedDecoders_.Register(ist.Decoder);
                ist.DecoderOpen = true;
            }
        }
        if (!opened)
            throw FFmpegException(
                Format("Error while opening decoder for input stream %s", label.c_str()));
        ist.Frame = NewFrame();
    }
}

// With an average rate of 25/1 and a video_delay of 2, PtsUs starts at -llrint(2 * 1e6 / 25) =
// -80000 µs; without a known rate it starts at 0.
void TTranscoder::InitInputTimestamps() {
    for (TInputStreamState& ist : inputStreams_) {
        const AVRational rate = ist.Stream->avg_frame_rate;
        ist.PtsUs = rate.num != 0 && rate.den != 0
                        ? -llrint(ist.Stream->codecpar->video_delay * 1e6 / av_q2d(rate))
                        : 0;
        ist.NextPtsUs = AV_NOPTS_VALUE;
        ist.DtsUs = ist.PtsUs;
        ist.NextDtsUs = AV_NOPTS_VALUE;
        ist.IsStart = true;
    }
}

// Both indices are checked before anything is copied; keys the output already has are not
// overwritten.
void TTranscoder::CopyFileMetadata() {
    for (const TMetaDataMap& map : task_.MetaDataMaps()) {
        if (map.Out < 0 || map.Out >= task_.OutputCount()) {
            ListStreamMapping();
            throw FFmpegException(Format("Invalid output file index %d map_meta_data(%d,%d)",
                                         map.Out, map.Out, map.In));
        }
        if (map.In < 0 || map.In >= task_.InputCount()) {
            ListStreamMapping();
            throw FFmpegException(Format("Invalid input file index %d map_meta_data(%d,%d)", map.In,
                                         map.Out, map.In));
        }
        // The muxer converts the keys to its own conventions when it writes them.
        lav::av_dict_copy(&task_.Output(map.Out).Context->metadata,
                          task_.Input(map.In).Context->metadata, AV_DICT_DONT_OVERWRITE);
    }
}

// Joined entries point at one TOutputFile, so the pointer check gives each file its chapters only
// once.
void TTranscoder::CopyChapters() {
    std::vector<TOutputFile*> outputs; // joined entries are one file
    for (int j = 0; j < task_.OutputCount(); ++j)
        if (std::find(outputs.begin(), outputs.end(), &task_.Output(j)) == outputs.end())
            outputs.push_back(&task_.Output(j));
    for (int i = 0; i < task_.InputCount(); ++i) {
        const TInputFile& input = task_.Input(i);
        const AVFormatContext* ic = input.Context;
        for (TOutputFile* output : outputs) {
            AVFormatContext* oc = output->Context;
            for (unsigned c = 0; c < ic->nb_chapters; ++c) {
                const AVChapter* in = ic->chapters[c];
                // With StartTimeUs 10 s, TimeOffsetUs 0 and a chapter time base of 1/1000, offset
                // is 10000; a chapter from 12000 to 20000 becomes 2000 to 10000 when there is no
                // recording limit.
                const int64_t offset = lav::av_rescale_q(s_.StartTimeUs - input.TimeOffsetUs,
                                                         AV_TIME_BASE_Q, in->time_base);
                const int64_t limit =
                    s_.RecordingTimeUs == INT64_MAX
                        ? INT64_MAX
                        : lav::av_rescale_q(s_.RecordingTimeUs, AV_TIME_BASE_Q, in->time_base);
                // Chapters that end before the start point are skipped; the break assumes the
                // chapters come in order of start time.
                if (in->end < offset)
                    continue;
                if (limit != INT64_MAX && offset + limit < in->start)
                    break;
                auto* out = static_cast<AVChapter*>(lav::av_mallocz(sizeof(AVChapter)));
                if (out == nullptr)
                    throw FFmpegException("av_mallocz fail");
                out->id = in->id;
                out->time_base = in->time_base;
                // The start is clamped at 0 and the end at the recording limit.
                out->start = std::max<int64_t>(0, in->start - offset);
                out->end = std::min(limit, in->end - offset);
                lav::av_dict_copy(&out->metadata, in->metadata, 0);
                // av_dynarray_add counts in an int; when it fails it frees the array and sets it
                // to null, so out is not in it and is freed here.
                int count = static_cast<int>(oc->nb_chapters);
                lav::av_dynarray_add(&oc->chapters, &count, out);
                oc->nb_chapters = static_cast<unsigned>(count);
                if (oc->chapters == nullptr) {
                    lav::av_dict_free(&out->metadata);
                    lav::av_free(out);
                    throw FFmpegException("av_realloc fail");
                }
            }
        }
    }
}

// Each filter reads the parameters of the one before it (the stream's own for the first) and the
// time base the one before gives out; the stream then takes the last filter's output parameters.
void TTranscoder::InitBitstreamFilters() {
    for (size_t i = 0; i < outputStreams_.size(); ++i) {
        TEncoderSide& side = *outputStreams_[i].Side;
        if (side.TableIndex != static_cast<int>(i))
            continue;
        AVRational timeBase = side.PacketTimeBase;
        for (const TBitstreamFilterSpec& spec : side.Out->BitstreamFilters) {
            const AVBitStreamFilter* filter = lav::av_bsf_get_by_name(spec.Name.c_str());
            AVBSFContext* raw = nullptr;
            if (filter == nullptr || lav::av_bsf_alloc(filter, &raw) < 0)
                throw FFmpegException(Format("Unknown bitstream filter %s", spec.Name.c_str()));
            // The context is stored before it is set up, so it stays held when a later step
            // throws.
            side.Bsfs.emplace_back(raw);
            const AVCodecParameters* in = side.Bsfs.size() == 1
                                              ? side.Stream->codecpar
                                              : side.Bsfs[side.Bsfs.size() - 2]->par_out;
            if (lav::avcodec_parameters_copy(raw->par_in, in) < 0)
                throw FFmpegException("av_mallocz fail");
            raw->time_base_in = timeBase;
            if (!spec.Args.empty())
                SetFilterArgs(raw, spec.Args);
            const int ret = lav::av_bsf_init(raw);
            if (ret < 0)
                throw FFmpegException(MediaErrorText(spec.Name, ret));
            timeBase = raw->time_base_out;
        }
        if (!side.Bsfs.empty())
            lav::avcodec_parameters_copy(side.Stream->codecpar, side.Bsfs.back()->par_out);
    }
}

// The filters run first because they can change the parameters that avformat_write_header writes.
void TTranscoder::WriteHeaders() {
    InitBitstreamFilters();
    // When joining, all entries are one file, so only the first entry is opened, given a header
    // and later a trailer.
    const int entries = task_.Joining() ? std::min(1, task_.OutputCount()) : task_.OutputCount();
    bool allRtp = entries > 0;
    for (int j = 0; j < entries; ++j) {
        TOutputFile& output = task_.Output(j);
        AVFormatContext* oc = output.Context;
        // Formats with AVFMT_NOFILE open no file of their own.
        if ((oc->oformat->flags & AVFMT_NOFILE) == 0) {
            const int opened = OpenOutputForWriting(output);
            if (opened < 0)
                throw FFmpegException(MediaErrorText(output.FileName, opened));
        }
        if (const int ret = lav::avformat_write_header(oc, nullptr); ret < 0) {
            ListStreamMapping();
            // The fixed text first, then the cause (a full disk is no codec parameter).
            const std::string message =
                Format("Could not write header for output file #%d (incorrect codec parameters ?)",
                       j) +
                ": " + MediaErrorMessage(ret);
            Log(&task_, llError, message);
            throw FFmpegException(message);
        }
        // allRtp starts false when there are no entries, so an SDP is printed only when every
        // entry written uses the rtp format.
        allRtp = allRtp && std::string(oc->oformat->name) == "rtp";
    }
    if (!allRtp)
        return;
    std::vector<AVFormatContext*> contexts;
    for (int j = 0; j < entries; ++j)
        contexts.push_back(task_.Output(j).Context);
    char sdp[2048] = {};
    lav::av_sdp_create(contexts.data(), static_cast<int>(contexts.size()), sdp, sizeof sdp);
    Log(&task_, llInfo, "SDP:\r\n" + Trim(sdp));
}

// Called from error paths as well, so the mapping shows up in the log before the exception.
void TTranscoder::ListStreamMapping() {
    const bool joining = task_.Joining();
    const int entries = joining ? std::min(1, task_.OutputCount()) : task_.OutputCount();
    for (int j = 0; j < entries; ++j)
        lav::av_dump_format(task_.Output(j).Context, j, task_.Output(j).FileName.c_str(), 1);
    if (s_.Verbosity < 0)
        return;
    Log(&task_, llVerbose, "Stream mapping:");
    for (const TOutputStreamState& ost : outputStreams_) {
        const TInputStreamState& ist = inputStreams_[ost.Source];
        // When joining, every entry is shown as output file 0, the one file written.
        Log(&task_, llVerbose,
            Format("  Stream #%d.%d -> #%d.%d (%s)", ist.File, ist.Index, joining ? 0 : ost.File,
                   ost.Index, MediaTypeName(ist.Stream->codecpar->codec_type).c_str()));
        if (ost.SyncSource != ost.Source) {
            const TInputStreamState& sync = inputStreams_[ost.SyncSource];
            Log(&task_, llVerbose,
                Format(" [sync #%d.%d (%s)]", sync.File, sync.Index,
                       MediaTypeName(sync.Stream->codecpar->codec_type).c_str()));
        }
    }
}

// Closes every codec this run opened, each under the codec lock, and
// unregisters it; decoder contexts are ours and are freed as well.
void TTranscoder::CloseCodecs() {
    // The Open and DecoderOpen flags are cleared as each codec is closed, so the call from the
    // destructor after Run does nothing twice.
    for (TOutputStreamState& ost : outputStreams_) {
        TEncoderSide& side = *ost.Side;
        if (!side.Open)
            continue;
        task_.openedEncoders_.Close(side.Enc);
        side.Open = false;
    }
    for (TInputStreamState& ist : inputStreams_) {
        if (ist.DecoderOpen) {
            task_.openedDecoders_.Close(ist.Decoder);
            ist.DecoderOpen = false;
        }
        // Decoder contexts are freed here even when avcodec_open2 failed, because OpenDecoders
        // allocated them before opening.
        if (ist.Decoder != nullptr)
            lav::avcodec_free_context(&ist.Decoder);
    }
}

} // namespace kx
