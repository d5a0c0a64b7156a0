// Transcode set-up, first half: the input and output stream tables, which
// input stream feeds each output stream, and each stream's copy or encode
// set-up (scaler, audio fifo, resample decision, filter chain, two-pass files).
#include <climits>
#include <map>

#include "engine/detail/FilterChain.h"
#include "engine/detail/TranscodeTypes.h"
#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "platform/FileUtils.h"
#include "media/MediaHelpers.h"
#include "platform/StrUtils.h"

namespace kx {

namespace {

int MediaTypeOf(const AVStream* st) {
    return st->codecpar->codec_type;
}

// The colour description of the encoder's pictures, where the codec and the
// container can keep it.
void TagColours(AVCodecContext* enc, const TPictureColours& colours) {
    // The matrix and range come from the planned output, while primaries and transfer are passed
    // through unchanged.
    enc->colorspace = colours.Output.Matrix;
    enc->color_range = colours.Output.Range;
    enc->color_primaries = colours.Primaries;
    enc->color_trc = colours.Transfer;
}

// Today's MJPEG encoder lists the limited-range planar formats too, but
// opens with them only when the strictness allows unofficial streams; at the
// default strictness it takes the full-range twin, which the scaler converts to.
void UseFullRangeForJpeg(AVCodecContext* enc) {
    if (enc->codec_id != AV_CODEC_ID_MJPEG ||
        enc->strict_std_compliance <= FF_COMPLIANCE_UNOFFICIAL)
        return;
    // Only the three planar YUV formats have a full-range twin here; any other format is left
    // unchanged.
    switch (enc->pix_fmt) {
    case AV_PIX_FMT_YUV420P:
        enc->pix_fmt = AV_PIX_FMT_YUVJ420P;
        break;
    case AV_PIX_FMT_YUV422P:
        enc->pix_fmt = AV_PIX_FMT_YUVJ422P;
        break;
    case AV_PIX_FMT_YUV444P:
        enc->pix_fmt = AV_PIX_FMT_YUVJ444P;
        break;
    default:
        break;
    }
}

} // namespace

// Builds one flat list of every input's streams. FirstStream is each file's offset, so inputs with
// 2 and 3 streams get offsets 0 and 2, and stream 1 of input 1 sits at index 3.
void TTranscoder::BuildInputTables() {
    int total = 0;
    for (int i = 0; i < task_.InputCount(); ++i) {
        AVFormatContext* ic = task_.Input(i).Context;
        TInputFileState file;
        file.FirstStream = total;
        file.StreamCount = static_cast<int>(ic->nb_streams);
        inputFiles_.push_back(file);
        for (unsigned k = 0; k < ic->nb_streams; ++k) {
            TInputStreamState ist;
            ist.File = i;
            ist.Index = static_cast<int>(k);
            ist.Stream = ic->streams[k];
            // The clock EmulateRate compares against is recorded only when rate emulation is on.
            if (s_.RateEmulation)
                ist.StartUs = lav::av_gettime_relative();
            inputStreams_.push_back(std::move(ist));
        }
        total += file.StreamCount;
    }
}

void TTranscoder::BuildOutputStreams() {
    int total = 0;
    for (int j = 0; j < task_.OutputCount(); ++j) {
        TOutputFile& output = task_.Output(j);
        const int count = static_cast<int>(output.Streams.size());
        // An output without streams is an error; its format is dumped first so the user sees what
        // it holds.
        if (count == 0) {
            lav::av_dump_format(output.Context, j, output.FileName.c_str(), 1);
            throw FFmpegException(Format("Output file #%d does not contain any stream", j));
        }
        if (j == 0)
            firstEntryStreams_ = count;
        total += count;
    }
    // CheckStreamMaps reads inputFiles_, so the input tables must already be built.
    CheckStreamMaps(total);
    outputStreams_.resize(total);

    // Joined entries hold the same streams: their records share one encoder side.
    std::map<TOutputStream*, std::shared_ptr<TEncoderSide>> sides;
    int i = 0;
    for (int j = 0; j < task_.OutputCount(); ++j) {
        TOutputFile& output = task_.Output(j);
        for (int k = 0; k < static_cast<int>(output.Streams.size()); ++k, ++i) {
            TOutputStreamState& ost = outputStreams_[i];
            ost.File = j;
            ost.Index = k;
            TOutputStream* out = output.Streams[k].get();
            // operator[] inserts an empty pointer the first time an output stream is seen, so a
            // side is made only then.
            std::shared_ptr<TEncoderSide>& side = sides[out];
            if (!side) {
                side = std::make_shared<TEncoderSide>();
                side->Output = &output;
                side->Out = out;
                side->Stream = out->Stream;
                side->Enc = out->Enc;
                side->TableIndex = i;
            }
            ost.Side = side;
        }
    }
    // Sources need each record's side, and stream preparation needs the sources.
    AssignSources();
    for (int n = 0; n < total; ++n)
        PrepareStream(outputStreams_[n]);
    // A separate pass, because the pass-log step reads the Encoding flag that stream preparation
    // sets.
    for (int n = 0; n < total; ++n)
        PreparePassLog(outputStreams_[n], n);
}

void TTranscoder::CheckStreamMaps(int totalStreams) {
    const auto& maps = task_.StreamMaps();
    // Without maps, the sources are found automatically. With maps there must be exactly one per
    // output stream in table order, and each source and sync stream must exist.
    if (maps.empty())
        return;
    if (static_cast<int>(maps.size()) != totalStreams)
        throw FFmpegException("Number of stream maps must match number of output streams");
    const auto exists = [this](int file, int stream) {
        return file >= 0 && file < task_.InputCount() && stream >= 0 &&
               stream < inputFiles_[file].StreamCount;
    };
    for (const TStreamMap& map : maps) {
        if (!exists(map.File, map.Stream))
            throw FFmpegException(
                Format("Could not find input stream #%d.%d", map.File, map.Stream));
        if (!exists(map.SyncFile, map.SyncStream))
            throw FFmpegException(
                Format("Could not find sync stream #%d.%d", map.SyncFile, map.SyncStream));
    }
}

void TTranscoder::AssignSources() {
    const auto& maps = task_.StreamMaps();
    // With maps, map i belongs to output record i, and file and stream are turned into a flat
    // index through FirstStream. The media type of the mapped input must equal the output's type.
    for (size_t i = 0; i < outputStreams_.size(); ++i) {
        TOutputStreamState& ost = outputStreams_[i];
        TOutputFile& output = *ost.Side->Output;
        const int type = MediaTypeOf(ost.Side->Stream);
        if (!maps.empty()) {
            const TStreamMap& map = maps[i];
            ost.Source = inputFiles_[map.File].FirstStream + map.Stream;
            const int inType = MediaTypeOf(inputStreams_[ost.Source].Stream);
            if (inType != type) {
                lav::av_dump_format(output.Context, ost.File, output.FileName.c_str(), 1);
                throw FFmpegException(
                    Format("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)", map.File,
                           map.Stream, MediaTypeName(inType).c_str(), ost.File, ost.Index,
                           MediaTypeName(type).c_str()));
            }
            ost.SyncSource = inputFiles_[map.SyncFile].FirstStream + map.SyncStream;
        } else {
            ost.Source = FindSource(ost.File, type);
            if (ost.Source < 0) {
                lav::av_dump_format(output.Context, ost.File, output.FileName.c_str(), 1);
                throw FFmpegException(
                    Format("Could not find input stream matching output stream #%d.%d (%s)",
                           ost.File, ost.Index, MediaTypeName(type).c_str()));
            }
            // Without a map, an output synchronises on its own source.
            ost.SyncSource = ost.Source;
        }
        // Marks the source as used, so FindSource prefers other streams for later outputs.
        inputStreams_[ost.Source].Free = false;
        ost.ReportFlag = true;
    }
}

// The free input stream of this media type that the library rates best in its
// file (the first on a tie); when joining only streams of the entry's own input.
// Without such a stream (and not joining), the last stream of the type, used or not.
int TTranscoder::FindSource(int outputIndex, int mediaType) const {
    // Scores 1 for the stream the library picks as best in its file and 0 otherwise. The strict
    // comparison keeps the first stream on a tie, and a later best stream replaces an earlier 0.
    int found = -1;
    int foundScore = -1;
    for (size_t i = 0; i < inputStreams_.size(); ++i) {
        const TInputStreamState& ist = inputStreams_[i];
        if (!ist.Free || ist.Stream->discard == AVDISCARD_ALL ||
            MediaTypeOf(ist.Stream) != mediaType)
            continue;
        if (task_.Joining() && ist.File != outputIndex)
            continue;
        AVFormatContext* ic = task_.Input(ist.File).Context;
        const int best =
            lav::av_find_best_stream(ic, static_cast<AVMediaType>(mediaType), -1, -1, nullptr, 0);
        const int score = best == ist.Index ? 1 : 0;
        if (score > foundScore) {
            found = static_cast<int>(i);
            foundScore = score;
        }
    }
    if (found >= 0 || task_.Joining())
        return found;
    // The fallback ignores Free, so one input stream can feed several outputs.
    for (size_t i = 0; i < inputStreams_.size(); ++i) {
        const TInputStreamState& ist = inputStreams_[i];
        if (ist.Stream->discard != AVDISCARD_ALL && MediaTypeOf(ist.Stream) == mediaType)
            found = static_cast<int>(i);
    }
    return found;
}

void TTranscoder::PrepareStream(TOutputStreamState& ost) {
    TInputStreamState& ist = inputStreams_[ost.Source];
    AVStream* st = ost.Side->Stream;
    // Input metadata fills only keys the output does not set, while the disposition is
    // overwritten.
    lav::av_dict_copy(&st->metadata, ist.Stream->metadata, AV_DICT_DONT_OVERWRITE);
    st->disposition = ist.Stream->disposition;
    if (ost.Side->Out->StreamCopy)
        PrepareCopy(ost, ist);
    else
        PrepareEncode(ost, ist);
}

// The refusals of a copy: what needs decoded pictures or samples.
void TTranscoder::CheckCopyAllowed(const AVCodecParameters* in) const {
    // Keeps the extradata size plus 8 bytes within the range of int.
    if (in->extradata_size > INT_MAX - 8)
        throw FFmpegException("icodec.extradata_size is invalid (too large)");
    switch (in->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        // Video copies are refused when a custom hook or preview needs decoded pictures. Audio
        // copies are refused when a volume other than 256 is set. Subtitles always copy, and any
        // other type is refused.
        if (task_.OnCustomHook)
            throw FFmpegException(
                "-vcodec copy and CustomHook are incompatible (frames are not decoded)");
        if ((task_.PreviewFlags() & (pfPreview | pfPreviewBitmap)) != 0)
            throw FFmpegException(
                "-vcodec copy and PostHooks are incompatible (frames are not decoded)");
        break;
    case AVMEDIA_TYPE_AUDIO:
        if (s_.AudioVolume != 256)
            throw FFmpegException(
                "-acodec copy and -vol are incompatible (frames are not decoded)");
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        break;
    default:
        throw FFmpegException("invalid codec_type of output stream");
    }
}

void TTranscoder::PrepareCopy(TOutputStreamState& ost, TInputStreamState& ist) {
    const AVCodecParameters* in = ist.Stream->codecpar;
    AVStream* st = ost.Side->Stream;
    CheckCopyAllowed(in);
    // Joined inputs continue the stream of the first input: it fixes the parameters.
    if (ost.Side->TableIndex != &ost - outputStreams_.data())
        return;

    // The forced tag and the output stream's aspect ratio are read first. The tag is taken from
    // the encoder context, and the aspect is the fallback when the input has none.
    const uint32_t forcedTag = ost.Side->Enc->codec_tag;
    const AVRational sampleAspect = st->sample_aspect_ratio;
    if (lav::avcodec_parameters_copy(st->codecpar, in) < 0)
        throw FFmpegException("av_mallocz fail");
    AVCodecParameters* par = st->codecpar;
    if (forcedTag != 0) {
        par->codec_tag = forcedTag;
    } else {
        const AVOutputFormat* format = ost.Side->Output->Context->oformat;
        const AVCodecTag* const* tags = format->codec_tag;
        // The input tag is kept when the container has no tag table, when the tag maps back to the
        // same codec there, or when the container has no tag for this codec. Otherwise the tag is
        // cleared to 0, which lets the muxer choose its own.
        const bool keep = tags == nullptr ||
                          lav::av_codec_get_id(tags, in->codec_tag) == in->codec_id ||
                          lav::av_codec_get_tag(tags, in->codec_id) == 0;
        par->codec_tag = keep ? in->codec_tag : 0;
    }
    st->time_base = ist.Stream->time_base;
    if (in->codec_type == AVMEDIA_TYPE_VIDEO) {
        st->avg_frame_rate = ist.Stream->avg_frame_rate;
        st->r_frame_rate = ist.Stream->r_frame_rate;
        st->sample_aspect_ratio = ist.Stream->sample_aspect_ratio.num != 0
                                      ? ist.Stream->sample_aspect_ratio
                                      : sampleAspect;
    } else if (in->codec_type == AVMEDIA_TYPE_AUDIO) {
        // Clears block_align for AC3 and for MP3 whose block_align is 1.
        if ((par->block_align == 1 && par->codec_id == AV_CODEC_ID_MP3) ||
            par->codec_id == AV_CODEC_ID_AC3)
            par->block_align = 0;
    }
}

void TTranscoder::PrepareEncode(TOutputStreamState& ost, TInputStreamState& ist) {
    AVCodecContext* enc = ost.Side->Enc;
    const AVCodecParameters* in = ist.Stream->codecpar;
    enc->bits_per_raw_sample = in->bits_per_raw_sample;
    enc->chroma_sample_location = in->chroma_location;
    switch (enc->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        // A shared side gets one fifo, made only when the sample format is known. It starts with
        // room for 1024 samples.
        if (!ost.Side->Fifo && enc->sample_fmt != AV_SAMPLE_FMT_NONE) {
            ost.Side->Fifo.reset(
                lav::av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1024));
            if (!ost.Side->Fifo)
                throw FFmpegException("av_fifo_alloc fail");
        }
        ost.ReformatPair = -1;
        // Resampling is planned when the sample rates differ or the audio sync method is above 1.
        ost.AudioResample = in->sample_rate != enc->sample_rate || s_.AudioSyncMethod > 1;
        // These flags route packets: ProcessPacket decodes only when Decoding is set, and the
        // encode paths only feed outputs with Encoding set.
        ist.Decoding = ost.Encoding = true;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        ist.Decoding = ost.Encoding = true;
        break;
    case AVMEDIA_TYPE_VIDEO:
        PrepareVideoEncode(ost, ist);
        break;
    default:
        throw FFmpegException("invalid codec_type of output stream");
    }
}

void TTranscoder::PrepareVideoEncode(TOutputStreamState& ost, TInputStreamState& ist) {
    AVCodecContext* enc = ost.Side->Enc;
    const AVCodecParameters* in = ist.Stream->codecpar;
    if (enc->pix_fmt == AV_PIX_FMT_NONE)
        throw FFmpegException("Video pixel format is unknown, stream cannot be encoded");
    UseFullRangeForJpeg(enc);
    // A crop is used when any band is non-zero. The Original values keep the first bands so
    // RebuildScaler can scale them to a new size.
    ost.VideoCrop = s_.CropTop != 0 || s_.CropBottom != 0 || s_.CropLeft != 0 || s_.CropRight != 0;
    if (ost.VideoCrop) {
        ost.Top = ost.OriginalTop = s_.CropTop;
        ost.Bottom = ost.OriginalBottom = s_.CropBottom;
        ost.Left = ost.OriginalLeft = s_.CropLeft;
        ost.Right = ost.OriginalRight = s_.CropRight;
    }
    const int croppedWidth = in->width - ost.Left - ost.Right;
    const int croppedHeight = in->height - ost.Top - ost.Bottom;
    // The container's aspect ratio is preferred over the codec parameters'.
    const AVRational sourceAspect = ist.Stream->sample_aspect_ratio.num != 0
                                        ? ist.Stream->sample_aspect_ratio
                                        : in->sample_aspect_ratio;
    PlanPicture(ost, croppedWidth, croppedHeight, in->format, sourceAspect);
    TagColours(enc, ost.Colours);
    // Scaling is needed when the cropped size, the pixel format, the placement in the frame or the
    // colours differ from the encoder's.
    ost.VideoResample = croppedWidth != enc->width || croppedHeight != enc->height ||
                        in->format != enc->pix_fmt || !ost.Fit.Fills(enc->width, enc->height) ||
                        ost.Colours.NeedsConversion();
    // With a filter chain the chain crops and scales.
    if (ost.VideoResample && !task_.UsingFilters()) {
        // The scaled picture buffer has the encoder's size and format, while the scaler takes the
        // cropped source size.
        ost.TempPicture = NewFrame();
        ost.TempPicture->format = enc->pix_fmt;
        ost.TempPicture->width = enc->width;
        ost.TempPicture->height = enc->height;
        if (lav::av_frame_get_buffer(ost.TempPicture.get(), 0) < 0)
            throw FFmpegException("Cannot allocate temp picture, check pix fmt");
        MakeScaler(ost, croppedWidth, croppedHeight, in->format);
        ost.OriginalWidth = in->width;
        ost.OriginalHeight = in->height;
        // Clears the raw bit depth copied from the source in PrepareEncode, since the encoder now
        // receives the scaler's pictures.
        enc->bits_per_raw_sample = 0;
    }
    // The size and format the scaler expects; CheckSizeChange compares each picture against these.
    ost.ResampleHeight = croppedHeight;
    ost.ResampleWidth = croppedWidth;
    ost.ResamplePixelFormat = in->format;
    ost.Encoding = ist.Decoding = true;

    // Cleared so that any text present after a failed build comes from this build.
    task_.SetLastErrorText("");
    // The chain is built once per input stream, even when several outputs encode from it.
    if (task_.UsingFilters() && !ist.Graph && TFilterChainBuilder(task_, s_).Build(ist, ost) < 0) {
        const std::string detail = task_.LastErrorText();
        throw FFmpegException(detail.empty() ? "Error opening filters!"
                                             : "Error opening filters: " + detail);
    }
}

// The statistics file of a two-pass encoding: written in pass 1, read in pass 2.
void TTranscoder::PreparePassLog(TOutputStreamState& ost, int tableIndex) {
    TEncoderSide& side = *ost.Side;
    AVCodecContext* enc = side.Enc;
    // Runs only for encoding records that are the first of their side and have a pass flag set.
    if (!ost.Encoding || side.TableIndex != tableIndex ||
        (enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2)) == 0)
        return;
    const std::string prefix = s_.PassLogFileName.empty() ? "ffmpeg2pass" : s_.PassLogFileName;
    // The name is the prefix, a dash, the table index and ".log", cut to 1023 characters; the
    // default prefix and index 2 give "ffmpeg2pass-2.log".
    const std::string name = Format("%s-%d.log", prefix.c_str(), tableIndex).substr(0, 1023);
    if ((enc->flags & AV_CODEC_FLAG_PASS1) != 0) {
        side.PassLog.reset(std::fopen(name.c_str(), "wb"));
        if (!side.PassLog)
            throw FFmpegException(
                Format("Cannot write log file %s for pass-1 encoding", name.c_str()));
        return;
    }
    uint8_t* buffer = nullptr;
    int64_t size = 0;
    // Pass 2 reads the whole pass-1 file. Running out of memory and other read errors get separate
    // messages.
    const int read = ReadWholeFile(name, buffer, size);
    if (read == AVERROR(ENOMEM))
        throw FFmpegException(Format(
            "Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding",
            name.c_str()));
    if (read < 0)
        throw FFmpegException(Format(
            "Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
    // The previous stats are freed first, and the read buffer then belongs to the encoder context.
    lav::av_freep(&enc->stats_in);
    enc->stats_in = reinterpret_cast<char*>(buffer);
}

} // namespace kx
