// Video output: EncodeVideoFrame with the sync counter (duplicating and
// dropping pictures), cropping, size changes and scaling; PreprocessPicture
// with deinterlacing and the custom hook (TPictureTaps).
#include <cmath>
#include <cstring>

#include "engine/detail/Deinterlace.h"
#include "engine/detail/TranscodeTypes.h"
#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLogger.h"
#include "platform/StrUtils.h"

namespace kx {

namespace {

// A picture buffer of the frame's size and format that nobody else holds.
bool MakeFreshBuffer(AVFrame* frame) {
    if (frame->buf[0] != nullptr && lav::av_frame_is_writable(frame))
        return true;
    const int format = frame->format, width = frame->width, height = frame->height;
    lav::av_frame_unref(frame);
    frame->format = format;
    frame->width = width;
    frame->height = height;
    return lav::av_frame_get_buffer(frame, 0) >= 0;
}

double SampleAspectOf(AVRational sar) {
    return sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
}

// Pictures that cannot be addressed from an inner corner are scaled to the whole frame.
bool CanPlaceInside(int format) {
    const AVPixFmtDescriptor* desc = lav::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return desc != nullptr && (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                                              AV_PIX_FMT_FLAG_HWACCEL)) == 0;
}

// The frame's planes from the point x, y on (x and y multiples of the chroma subsampling).
void PlanesFrom(const AVFrame* frame, int x, int y, uint8_t* planes[4]) {
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = lav::av_pix_fmt_desc_get(format);
    int bytesBefore[4] = {};
    lav::av_image_fill_linesizes(bytesBefore, format, x);
    for (int plane = 0; plane < 4; ++plane) {
        planes[plane] = frame->data[plane];
        if (planes[plane] == nullptr)
            continue;
        const bool chroma = plane == 1 || plane == 2;
        const int rows = chroma ? y >> desc->log2_chroma_h : y;
        planes[plane] += static_cast<ptrdiff_t>(rows) * frame->linesize[plane] + bytesBefore[plane];
    }
}

} // namespace

// Where the source goes in the encoder's frame and which colours both use.
void TTranscoder::PlanPicture(TOutputStreamState& ost, int width, int height, int format,
                              AVRational sampleAspect) {
    const AVCodecContext* enc = ost.Side->Enc;
    const AVStream* source = inputStreams_[ost.Source].Stream;
    const AVCodecParameters* in = source->codecpar;
    ost.Fit = TPictureFit{0, 0, enc->width, enc->height};
    if (CanPlaceInside(enc->pix_fmt)) {
        const AVPixFmtDescriptor* desc = lav::av_pix_fmt_desc_get(enc->pix_fmt);
        ost.Fit = FitPicture(width, height, SampleAspectOf(sampleAspect), enc->width, enc->height,
                             SampleAspectOf(enc->sample_aspect_ratio), 1 << desc->log2_chroma_w,
                             1 << desc->log2_chroma_h);
    }
    ost.Colours = PlanPictureColours(
        in->color_space, in->color_range, in->color_primaries, in->color_trc, width, height,
        static_cast<AVPixelFormat>(format), enc->width, enc->height, enc->pix_fmt);
}

// Scales the source to its place in the frame, converting the colour matrix
// and range where the output's differ.
void TTranscoder::MakeScaler(TOutputStreamState& ost, int width, int height, int format) {
    const AVCodecContext* enc = ost.Side->Enc;
    ost.Scaler.reset(lav::sws_getContext(width, height, static_cast<AVPixelFormat>(format),
                                         ost.Fit.Width, ost.Fit.Height, enc->pix_fmt,
                                         ScalerFlags(task_.optionContexts_, s_.ScalerFlags),
                                         nullptr, nullptr, nullptr));
    if (!ost.Scaler)
        throw FFmpegException("Cannot get resampling context");
    const TPictureColours& c = ost.Colours;
    if (c.NeedsConversion())
        lav::sws_setColorspaceDetails(ost.Scaler.get(), lav::sws_getCoefficients(c.Source.Matrix),
                                      c.Source.Range == AVCOL_RANGE_JPEG,
                                      lav::sws_getCoefficients(c.Output.Matrix),
                                      c.Output.Range == AVCOL_RANGE_JPEG, 0, 1 << 16, 1 << 16);
}

int TTranscoder::EncodeVideoFrame(TOutputStreamState& ost, TInputStreamState& ist,
                                  AVFrame* picture) {
    TEncoderSide& side = *ost.Side;
    const TInputStreamState& sync = inputStreams_[ost.SyncSource];
    const double syncIpts = (sync.PtsUs - s_.StartTimeUs) / 1e6 / av_q2d(side.Enc->time_base);
    int64_t count = VideoFrameCount(ost, syncIpts);
    count = std::min<int64_t>(count, s_.MaxFrames[fkVideo] - side.FrameNumber);
    if (count <= 0)
        return 0;
    ReleaseHeldPicture(ost);

    AVFrame* final = picture;
    if (!ist.Graph) {
        if (ost.VideoCrop) {
            final = CropPicture(ost, picture);
            if (final == nullptr) {
                if (s_.ExitOnError)
                    throw FFmpegException("error cropping picture");
                Log(&task_, llError, "error cropping picture");
                return 0;
            }
        }
        CheckSizeChange(ost, ist, picture);
        if (ost.VideoResample)
            final = ScalePicture(ost, final);
    }
    int bytes = 0;
    for (int64_t i = 0; i < count; ++i) {
        if (i > 0)
            task_.WaitWhilePaused();
        if (task_.StopRequested())
            break;
        bytes += SendPicture(ost, ist, final, picture);
        ++side.SyncCounter;
        ++side.FrameNumber;
    }
    HoldPicture(ost, final);
    return bytes;
}

// A view of the picture without the crop bands (no pixels are copied); null
// when the picture's format cannot be cropped that way.
AVFrame* TTranscoder::CropPicture(TOutputStreamState& ost, AVFrame* picture) {
    if (!CanPlaceInside(picture->format))
        return nullptr;
    if (!ost.Cropped)
        ost.Cropped = NewFrame();
    AVFrame* view = ost.Cropped.get();
    lav::av_frame_unref(view);
    if (lav::av_frame_ref(view, picture) < 0)
        return nullptr;
    // Bytes per pixel from the format's line sizes: packed formats (YUYV)
    // hold two pixels in one four-byte group.
    PlanesFrom(picture, ost.Left, ost.Top, view->data);
    view->width = picture->width - ost.Left - ost.Right;
    view->height = picture->height - ost.Top - ost.Bottom;
    return view;
}

void TTranscoder::CheckSizeChange(TOutputStreamState& ost, TInputStreamState& ist,
                                  const AVFrame* picture) {
    const int width = picture->width - ost.Left - ost.Right;
    const int height = picture->height - ost.Top - ost.Bottom;
    if (width == ost.ResampleWidth && height == ost.ResampleHeight &&
        picture->format == ost.ResamplePixelFormat)
        return;
    const char* format = lav::av_get_pix_fmt_name(static_cast<AVPixelFormat>(picture->format));
    LogFmt(&task_, llQuiet, "Input Stream #%d.%d frame size changed to %dx%d, %s", ist.File,
           ist.Index, picture->width, picture->height, format != nullptr ? format : "none");
    Assert(ost.VideoResample);
    RebuildScaler(ost, picture);
}

// A new input size: the crop bands keep their share of the first picture's
// size (rounded down to even) and the scaler is made for the new size.
void TTranscoder::RebuildScaler(TOutputStreamState& ost, const AVFrame* picture) {
    if (ost.VideoCrop && ost.OriginalWidth > 0 && ost.OriginalHeight > 0) {
        const auto share = [](int band, int size, int original) {
            return (band * size / original) & ~1;
        };
        ost.Top = share(ost.OriginalTop, picture->height, ost.OriginalHeight);
        ost.Bottom = share(ost.OriginalBottom, picture->height, ost.OriginalHeight);
        ost.Left = share(ost.OriginalLeft, picture->width, ost.OriginalWidth);
        ost.Right = share(ost.OriginalRight, picture->width, ost.OriginalWidth);
        Assert(ost.Top >= 0 && ost.Bottom >= 0 && ost.Left >= 0 && ost.Right >= 0);
    }
    ost.ResampleWidth = picture->width - ost.Left - ost.Right;
    ost.ResampleHeight = picture->height - ost.Top - ost.Bottom;
    ost.ResamplePixelFormat = picture->format;
    const AVRational containerAspect = inputStreams_[ost.Source].Stream->sample_aspect_ratio;
    PlanPicture(ost, ost.ResampleWidth, ost.ResampleHeight, picture->format,
                containerAspect.num != 0 ? containerAspect : picture->sample_aspect_ratio);
    MakeScaler(ost, ost.ResampleWidth, ost.ResampleHeight, picture->format);
}

AVFrame* TTranscoder::ScalePicture(TOutputStreamState& ost, AVFrame* picture) {
    AVFrame* temp = ost.TempPicture.get();
    // The encoder may still hold the last scaled picture: scale into a buffer of our own.
    if (!MakeFreshBuffer(temp))
        throw FFmpegException("Cannot allocate temp picture, check pix fmt");
    const AVCodecContext* enc = ost.Side->Enc;
    uint8_t* planes[4] = {};
    if (!ost.Fit.Fills(enc->width, enc->height)) {
        const ptrdiff_t linesizes[4] = {temp->linesize[0], temp->linesize[1], temp->linesize[2],
                                        temp->linesize[3]};
        lav::av_image_fill_black(temp->data, linesizes, enc->pix_fmt, ost.Colours.Output.Range,
                                 enc->width, enc->height);
    }
    PlanesFrom(temp, ost.Fit.X, ost.Fit.Y, planes);
    lav::sws_scale(ost.Scaler.get(), picture->data, picture->linesize, 0, ost.ResampleHeight,
                   planes, temp->linesize);
    temp->sample_aspect_ratio = enc->sample_aspect_ratio;
    temp->colorspace = enc->colorspace;
    temp->color_range = enc->color_range;
    temp->color_primaries = enc->color_primaries;
    temp->color_trc = enc->color_trc;
    return temp;
}

// One picture to the encoder at the sync counter; the bytes that came out.
int TTranscoder::SendPicture(TOutputStreamState& ost, TInputStreamState& ist, AVFrame* picture,
                             const AVFrame* decoded) {
    TEncoderSide& side = *ost.Side;
    AVCodecContext* enc = side.Enc;
    // Timestamps given to an encoder must grow, also when rounding of
    // unsynchronised input times ("vsync" 0) would repeat one.
    if (side.LastVideoPts != AV_NOPTS_VALUE && side.SyncCounter <= side.LastVideoPts)
        side.SyncCounter = side.LastVideoPts + 1;
    picture->pts = side.SyncCounter;
    picture->interlaced_frame = decoded->interlaced_frame;
    const AVCodecContext* videoTemplate = task_.optionContexts_.Codec[AVMEDIA_TYPE_VIDEO];
    if (videoTemplate != nullptr &&
        (videoTemplate->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME)) != 0)
        picture->top_field_first =
            s_.TopFieldFirst == -1 ? decoded->top_field_first : s_.TopFieldFirst;
    picture->quality = s_.SameQuant ? ist.Quality : enc->global_quality;
    if (s_.MeThreshold == 0)
        picture->pict_type = AV_PICTURE_TYPE_NONE;
    const int bytes = SendToEncoder(side, picture, "Video encoding failed");
    side.LastVideoPts = picture->pts;
    if (bytes > 0 && task_.PreviewFlags() != 0)
        taps_.HandPreview(picture, side.CodedPtsUs);
    return bytes;
}

// ---- hooks ------------------------------------------------------------------------------

void TTranscoder::PreprocessPicture(TInputStreamState& ist, AVFrame* picture) {
    taps_.CountPicture();
    const int64_t ptsUs = ist.PtsUs;
    // Frame hook modules are not loaded by this build ("vhook" is refused).
    if (!s_.Deinterlace && !taps_.Hooking())
        return;
    // The decoder may still refer to the picture: work on a copy of our own.
    if (lav::av_frame_make_writable(picture) < 0) {
        Log(&task_, llError, "hook buf malloc error.");
        return;
    }
    if (s_.Deinterlace && !DeinterlacePicture(picture) && !warnedDeinterlace_) {
        Log(&task_, llError, "Deinterlacing failed.");
        warnedDeinterlace_ = true;
    }
    if (taps_.Hooking())
        taps_.RunCustomHook(picture, ptsUs);
}

bool TTranscoder::DeinterlacePicture(AVFrame* picture) {
    return DeinterlaceInPlace(picture);
}
} // namespace kx
