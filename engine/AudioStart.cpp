// Where the encoded audio starts against the pictures. Audio encoders prime:
// their first packet holds `initial_padding` samples of start-up before the
// first real sample, and a decoder plays them. Containers differ in how they
// let a player skip them:
// - formats that keep negative times (MP4, MOV) hold the priming before 0;
// - formats that store a time with every packet (FLV, MKV, ASF, MPEG-PS/TS,
//   RealMedia) get the priming before 0 as well; the muxer then moves every
//   stream later by the same amount, so the pictures move with the sound;
// - formats that start every stream at 0 whatever its first time (AVI, SWF)
//   cannot move a stream: the sound itself starts later in the source, by the
//   priming less the time the player's decoder shows the pictures late
//   (reordered pictures are timed from their decoding order there).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/TranscodeTypes.h"
#include "media/FFmpegApi.h"

namespace kx {

namespace {

bool StartsEveryStreamAtZero(const AVOutputFormat* format) {
    for (const char* name : {"avi", "swf", "avm2"})
        if (std::strcmp(format->name, name) == 0)
            return true;
    return false;
}

} // namespace

// After the encoders are open: the audio timestamps' offset and the samples
// to drop (or silence to insert) at the start of each encoded audio stream.
void TTranscoder::PlaceAudioStarts() {
    for (size_t i = 0; i < outputStreams_.size(); ++i) {
        TEncoderSide& side = *outputStreams_[i].Side;
        const AVCodecContext* enc = side.Enc;
        if (!side.Open || side.TableIndex != static_cast<int>(i) ||
            enc->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        const AVOutputFormat* format = side.Output->Context->oformat;
        if ((format->flags & AVFMT_TS_NEGATIVE) != 0)
            continue;
        const double reorderSec = PictureReorderSec(*side.Output);
        // Without pictures there is nothing to keep in step: the sound is kept whole.
        if (reorderSec >= 0 && !StartsEveryStreamAtZero(format))
            continue;
        side.SamplesOffset = enc->initial_padding;
        if (reorderSec < 0)
            continue;
        side.AlignSamples = enc->initial_padding - std::llround(reorderSec * enc->sample_rate);
        // A sync method compares with the samples written: the priming counts.
        side.SyncCounter = side.AlignSamples;
    }
}

// How late a player shows the pictures of `output` when it times them by
// their decoding order: the encoder's reordering depth in pictures. -1 when
// the output has no encoded video.
double TTranscoder::PictureReorderSec(const TOutputFile& output) const {
    double reorderSec = -1;
    for (const TOutputStreamState& ost : outputStreams_) {
        const AVCodecContext* enc = ost.Side->Enc;
        if (ost.Side->Output != &output || enc->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        const double pictureSec = enc->framerate.num > 0 ? av_q2d(av_inv_q(enc->framerate))
                                                         : av_q2d(enc->time_base);
        reorderSec = std::max(reorderSec, ost.Encoding ? enc->has_b_frames * pictureSec : 0.0);
    }
    return reorderSec;
}

// The first block of a stream whose start is aligned: drops or inserts the
// samples that PlaceAudioStarts asked for. False when the whole block went.
bool TTranscoder::AlignAudioStart(TEncoderSide& side, const AVFrame* frame, const uint8_t** data,
                                  int& samples) {
    const int outRate = side.Enc->sample_rate;
    const int inRate = frame->sample_rate > 0 ? frame->sample_rate : outRate;
    const int64_t inputSamples = side.AlignSamples * inRate / outRate;
    side.AlignSamples = 0;
    if (inputSamples > 0) {
        const int dropped = static_cast<int>(std::min<int64_t>(inputSamples, samples));
        DropSamples(frame, data, samples, dropped);
        side.AlignSamples = (inputSamples - dropped) * outRate / inRate;
        return samples > 0;
    }
    if (inputSamples < 0)
        InsertSilence(frame, data, samples, -inputSamples);
    return true;
}

} // namespace kx
