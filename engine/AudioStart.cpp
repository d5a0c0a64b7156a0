// Where the encoded audio starts against the pictures. Audio encoders prime:
// their first packet holds `initial_padding` samples of start-up before the
// first real sample, and a decoder plays them. Containers differ in how they
// let a player skip them:
// - formats that keep negative times (MP4, MOV) hold the priming before 0;
// - formats that store a time with every packet (FLV, MKV, ASF, MPEG-PS/TS,
//   RealMedia) get the priming before 0 as well; the muxer then moves every
//   stream later by the same amount, so the pictures move with the sound;
// - formats that start every stream at 0 whatever its first time (AVI, SWF)
//   cannot move a stream by its times. There the first picture is repeated
//   for whole pictures as long as the priming lasts, and silence fills the
//   rest of that time; a player's decoder that times reordered pictures from
//   their decoding order shows them late, which counts as such a delay.
//   Where pictures cannot be repeated (variable rate, "vsync" 0) the sound
//   starts that much later in the source instead.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/detail/TranscodeTypes.h"
#include "media/FFmpegApi.h"

namespace kx {

namespace {

bool StartsEveryStreamAtZero(const AVOutputFormat* format) {
    for (const char* name : {"avi", "swf", "avm2"})
        if (std::strcmp(format->name, name) == 0)
            return true;
    return false;
}

// Decoders of these codecs give nothing back for the first coded frame (it
// only starts their overlap): a frame of silence is encoded before the sound.
int64_t LostLeadSamples(const AVCodecContext* enc) {
    const bool lost = enc->codec_id == AV_CODEC_ID_WMAV1 || enc->codec_id == AV_CODEC_ID_WMAV2;
    return lost ? std::max(enc->frame_size, 0) : 0;
}

} // namespace

// After the encoders are open: the audio timestamps' offset and the samples
// to drop (or silence to insert) at the start of each encoded audio stream,
// and the pictures by which the video starts later.
void TTranscoder::PlaceAudioStarts() {
    for (size_t i = 0; i < outputStreams_.size(); ++i) {
        TEncoderSide& side = *outputStreams_[i].Side;
        const AVCodecContext* enc = side.Enc;
        if (!side.Open || side.TableIndex != static_cast<int>(i) ||
            enc->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        const AVOutputFormat* format = side.Output->Context->oformat;
        const int64_t lead = LostLeadSamples(enc);
        // The lost frame is silence put before the first sample, on the time line before it.
        side.SamplesOffset = -lead;
        side.AlignSamples = -lead;
        const double reorderSec = PictureReorderSec(*side.Output);
        if (reorderSec >= 0 && StartsEveryStreamAtZero(format))
            AlignWithZeroStartVideo(side, reorderSec);
        else if ((format->flags & AVFMT_TS_NEGATIVE) == 0 && reorderSec < 0)
            side.SamplesOffset += enc->initial_padding; // no pictures: the sound is kept whole
        // A sync method compares with the samples written: the priming counts.
        side.SyncCounter = side.AlignSamples;
    }
}

// Audio and video of a format that starts both at 0: the sound starts after
// the priming (and any lost frame), the pictures after the reordering delay.
void TTranscoder::AlignWithZeroStartVideo(TEncoderSide& audio, double reorderSec) {
    const AVCodecContext* enc = audio.Enc;
    const double rate = enc->sample_rate;
    audio.SamplesOffset = enc->initial_padding;
    const double soundLateSec = (enc->initial_padding - audio.AlignSamples) / rate;
    if (TEncoderSide* video = RepeatableVideo(*audio.Output)) {
        const double pictureSec = av_q2d(video->Enc->time_base);
        const auto needed =
            static_cast<int64_t>(std::ceil((soundLateSec - reorderSec) / pictureSec - 1e-6));
        video->StartPictures = std::max({video->StartPictures, needed, int64_t{0}});
        reorderSec += static_cast<double>(video->StartPictures) * pictureSec;
    }
    // Silence up to the pictures' start; with no repeatable pictures the
    // sound may instead have to start later in the source (dropped samples).
    audio.AlignSamples = enc->initial_padding - std::llround(reorderSec * rate);
}

// The encoded video stream of `output` whose first picture can be repeated
// (a constant output rate); null when there is none.
TEncoderSide* TTranscoder::RepeatableVideo(const TOutputFile& output) {
    for (TOutputStreamState& ost : outputStreams_) {
        TEncoderSide& side = *ost.Side;
        if (side.Output != &output || side.Enc->codec_type != AVMEDIA_TYPE_VIDEO || !ost.Encoding)
            continue;
        const bool variableRate =
            s_.VideoSyncMethod == 2 || (s_.VideoSyncMethod == -1 &&
                                        (output.Context->oformat->flags & AVFMT_VARIABLE_FPS) != 0);
        return s_.VideoSyncMethod == 0 || variableRate ? nullptr : &side;
    }
    return nullptr;
}

// How late a player shows the pictures of `output` when it times them by
// their decoding order: the encoder's reordering depth in pictures. -1 when
// the output has no video.
double TTranscoder::PictureReorderSec(const TOutputFile& output) const {
    double reorderSec = -1;
    for (const TOutputStreamState& ost : outputStreams_) {
        const AVCodecContext* enc = ost.Side->Enc;
        if (ost.Side->Output != &output || enc->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        const double pictureSec =
            enc->framerate.num > 0 ? av_q2d(av_inv_q(enc->framerate)) : av_q2d(enc->time_base);
        reorderSec = std::max(reorderSec, ost.Encoding ? enc->has_b_frames * pictureSec : 0.0);
    }
    return reorderSec;
}

// The first block of a stream whose start is aligned: drops or inserts the
// samples that PlaceAudioStarts asked for. False when the whole block went.
bool TAudioOut::AlignAudioStart(TEncoderSide& side, const AVFrame* frame, const uint8_t** data,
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
