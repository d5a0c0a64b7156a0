// Entry-point tables of the media libraries and SDL.
//
// Nothing here links against the libraries: every function is a pointer in
// namespace `lav`, typed from the library's own header with decltype and bound
// by name at run time (see FFmpegLoader). A call therefore reads
// `lav::avcodec_open2(...)`; calling the global `::avcodec_open2` directly
// would not link, which keeps every call behind the loader.
//
// One list per library. A library counts as loaded only when every name of
// its list is bound. Add names to the list of the library that exports them.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/dict.h>
#include <libavutil/fifo.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
#include <SDL2/SDL.h>
}

// clang-format off
#define KX_AVUTIL_API(X) \
    X(avutil_version) X(av_version_info) \
    X(av_log) X(av_vlog) X(av_log_set_callback) X(av_log_set_level) X(av_log_get_level) \
    X(av_log_default_callback) X(av_log_set_flags) X(av_default_item_name) \
    X(av_malloc) X(av_mallocz) X(av_realloc) X(av_free) X(av_freep) X(av_strdup) \
    X(av_fast_malloc) X(av_fast_realloc) X(av_dynarray_add) X(av_strerror) \
    X(av_strlcpy) X(av_strlcat) X(av_strstart) X(av_stristart) \
    X(av_gcd) X(av_rescale) X(av_rescale_rnd) X(av_rescale_q) X(av_rescale_q_rnd) \
    X(av_compare_ts) X(av_reduce) X(av_d2q) X(av_find_nearest_q_idx) X(av_mul_q) X(av_div_q) \
    X(av_gettime) X(av_gettime_relative) X(av_usleep) \
    X(av_dict_get) X(av_dict_set) X(av_dict_set_int) X(av_dict_copy) X(av_dict_free) X(av_dict_count) \
    X(av_opt_find) X(av_opt_find2) X(av_opt_next) X(av_opt_set) X(av_opt_get) X(av_opt_set_int) \
    X(av_opt_get_int) X(av_opt_get_double) X(av_opt_set_double) X(av_opt_get_q) X(av_opt_set_q) \
    X(av_opt_set_bin) X(av_opt_set_dict) X(av_opt_set_dict2) X(av_opt_set_defaults) X(av_opt_free) \
    X(av_opt_set_pixel_fmt) X(av_opt_set_sample_fmt) X(av_opt_set_image_size) X(av_opt_set_chlayout) \
    X(av_opt_child_class_iterate) X(av_int_list_length_for_size) \
    X(av_parse_video_size) X(av_parse_video_rate) X(av_parse_time) X(av_parse_ratio) \
    X(av_get_pix_fmt) X(av_get_pix_fmt_name) X(av_get_pix_fmt_string) X(av_pix_fmt_desc_get) \
    X(av_pix_fmt_desc_next) X(av_get_bits_per_pixel) X(av_pix_fmt_count_planes) \
    X(av_get_sample_fmt) X(av_get_sample_fmt_name) X(av_get_sample_fmt_string) \
    X(av_get_bytes_per_sample) X(av_sample_fmt_is_planar) X(av_get_packed_sample_fmt) \
    X(av_get_planar_sample_fmt) \
    X(av_samples_get_buffer_size) X(av_samples_alloc) X(av_samples_set_silence) X(av_samples_copy) \
    X(av_samples_fill_arrays) \
    X(av_channel_layout_default) X(av_channel_layout_uninit) X(av_channel_layout_copy) \
    X(av_channel_layout_compare) X(av_channel_layout_describe) X(av_channel_layout_from_mask) \
    X(av_channel_layout_check) \
    X(av_audio_fifo_alloc) X(av_audio_fifo_free) X(av_audio_fifo_write) X(av_audio_fifo_read) \
    X(av_audio_fifo_size) X(av_audio_fifo_space) X(av_audio_fifo_realloc) X(av_audio_fifo_drain) \
    X(av_audio_fifo_reset) \
    X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) X(av_frame_ref) X(av_frame_clone) \
    X(av_frame_move_ref) X(av_frame_get_buffer) X(av_frame_make_writable) X(av_frame_copy) \
    X(av_frame_copy_props) X(av_frame_is_writable) \
    X(av_image_alloc) X(av_image_fill_arrays) X(av_image_fill_linesizes) X(av_image_get_buffer_size) \
    X(av_image_copy) X(av_image_copy_to_buffer) X(av_image_check_size) X(av_image_fill_black) \
    X(av_get_media_type_string) X(av_get_picture_type_char) X(av_cpu_count) \
    X(av_buffer_alloc) X(av_buffer_unref)

// Names from the codec library: codec contexts and parameters, the send/receive decode and encode
// calls, subtitles, codec lookup, packets, bitstream filters and parsers. The loader opens this
// library after avutil, swresample and swscale. Each name must be a function declared in the
// included headers, because its slot type comes from decltype(&::name). If binding any one of them
// throws, the loader unbinds the whole list and unloads the library.
#define KX_AVCODEC_API(X) \
    X(avcodec_version) \
    X(avcodec_alloc_context3) X(avcodec_free_context) X(avcodec_get_class) \
    X(avcodec_parameters_alloc) X(avcodec_parameters_free) X(avcodec_parameters_copy) \
    X(avcodec_parameters_to_context) X(avcodec_parameters_from_context) \
    X(avcodec_open2) X(avcodec_close) X(avcodec_flush_buffers) \
    X(avcodec_send_packet) X(avcodec_receive_frame) X(avcodec_send_frame) X(avcodec_receive_packet) \
    X(avcodec_decode_subtitle2) X(avcodec_encode_subtitle) X(avsubtitle_free) \
    X(avcodec_find_decoder) X(avcodec_find_decoder_by_name) X(avcodec_find_encoder) \
    X(avcodec_find_encoder_by_name) X(av_codec_iterate) X(av_codec_is_encoder) X(av_codec_is_decoder) \
    X(avcodec_get_name) X(avcodec_get_type) X(avcodec_descriptor_get) X(avcodec_descriptor_get_by_name) \
    X(avcodec_string) X(avcodec_profile_name) X(av_get_profile_name) \
    X(avcodec_align_dimensions2) X(avcodec_find_best_pix_fmt_of_list) \
    X(av_get_bits_per_sample) X(av_get_exact_bits_per_sample) X(av_get_audio_frame_duration2) \
    X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(av_packet_ref) X(av_packet_clone) \
    X(av_packet_move_ref) X(av_packet_copy_props) X(av_packet_rescale_ts) X(av_new_packet) \
    X(av_packet_make_refcounted) X(av_grow_packet) X(av_shrink_packet) X(av_packet_from_data) \
    X(av_packet_get_side_data) \
    X(av_bsf_get_by_name) X(av_bsf_alloc) X(av_bsf_init) X(av_bsf_send_packet) \
    X(av_bsf_receive_packet) X(av_bsf_free) X(av_bsf_flush) \
    X(av_parser_init) X(av_parser_parse2) X(av_parser_close)

// Only two names come from the device library. It is opened after the filter and format libraries,
// so everything it links against by soname is already in the process.
#define KX_AVDEVICE_API(X) \
    X(avdevice_version) X(avdevice_register_all)

// The loader table marks the filter library to be opened on first use. Load only locates its file,
// so these slots usually stay null until RequireLib or LoadLib binds them. Code using a filter
// graph must ensure the library is loaded before calling any of these. Such code includes the
// buffer source and buffer sink calls.
#define KX_AVFILTER_API(X) \
    X(avfilter_version) X(avfilter_get_by_name) X(av_filter_iterate) \
    X(avfilter_graph_alloc) X(avfilter_graph_free) X(avfilter_graph_create_filter) \
    X(avfilter_graph_alloc_filter) X(avfilter_graph_get_filter) X(avfilter_init_str) \
    X(avfilter_init_dict) X(avfilter_link) X(avfilter_graph_parse_ptr) X(avfilter_graph_config) \
    X(avfilter_inout_alloc) X(avfilter_inout_free) \
    X(av_buffersrc_add_frame) X(av_buffersrc_add_frame_flags) X(av_buffersrc_close) \
    X(av_buffersrc_parameters_alloc) X(av_buffersrc_parameters_set) \
    X(av_buffersink_get_frame) X(av_buffersink_get_frame_flags) X(av_buffersink_get_samples) \
    X(av_buffersink_get_w) X(av_buffersink_get_h) X(av_buffersink_get_format) \
    X(av_buffersink_get_sample_aspect_ratio) X(av_buffersink_get_time_base) \
    X(av_buffersink_get_frame_rate) X(av_buffersink_get_sample_rate) \
    X(av_buffersink_get_ch_layout) X(av_buffersink_set_frame_size)

// Names from the format library, which is opened after the codec library: demuxing, seeking,
// muxing, format and codec-tag lookup, dumps, and the avio byte-stream calls used to open, read,
// write and close files.
#define KX_AVFORMAT_API(X) \
    X(avformat_version) X(avformat_get_class) \
    X(avformat_alloc_context) X(avformat_free_context) X(avformat_open_input) \
    X(avformat_close_input) X(avformat_find_stream_info) X(av_find_best_stream) \
    X(av_read_frame) X(av_seek_frame) X(avformat_seek_file) X(av_read_play) X(av_read_pause) \
    X(av_find_input_format) X(av_guess_format) X(av_guess_codec) X(av_guess_frame_rate) \
    X(av_guess_sample_aspect_ratio) X(av_demuxer_iterate) X(av_muxer_iterate) \
    X(avformat_alloc_output_context2) X(avformat_new_stream) X(av_new_program) \
    X(avformat_init_output) X(avformat_write_header) X(av_interleaved_write_frame) \
    X(av_write_frame) X(av_write_trailer) X(avformat_query_codec) X(av_dump_format) \
    X(av_codec_get_id) X(av_codec_get_tag) X(av_codec_get_tag2) X(av_filename_number_test) \
    X(av_pkt_dump_log2) X(av_hex_dump_log) X(av_sdp_create) \
    X(avio_open) X(avio_open2) X(avio_close) X(avio_closep) X(avio_alloc_context) \
    X(avio_context_free) X(avio_size) X(avio_seek) X(avio_flush) X(avio_write) X(avio_read) \
    X(avio_feof) X(avio_find_protocol_name)

// Names from the scaling library. BitmapConverter uses sws_getCachedContext, sws_scale and
// sws_freeContext, and tests sws_freeContext for null because unbinding clears these slots.
#define KX_SWSCALE_API(X) \
    X(swscale_version) X(sws_get_class) X(sws_alloc_context) X(sws_init_context) \
    X(sws_getContext) X(sws_getCachedContext) X(sws_scale) X(sws_freeContext) \
    X(sws_isSupportedInput) X(sws_isSupportedOutput) \
    X(sws_setColorspaceDetails) X(sws_getCoefficients)

// Names from the resampling library: building a resampler with swr_alloc_set_opts2, converting,
// compensation and delay queries. It is opened right after avutil.
#define KX_SWRESAMPLE_API(X) \
    X(swresample_version) X(swr_alloc) X(swr_alloc_set_opts2) X(swr_init) X(swr_is_initialized) \
    X(swr_free) X(swr_close) X(swr_convert) X(swr_set_compensation) X(swr_get_delay) \
    X(swr_get_out_samples)

// SDL names, bound from the file the loader builds from base name SDL2-2.0 and version 0. They
// cover initialisation, audio devices and queues, WAV loading, windows, renderers, textures,
// surfaces, events, timers and delays. SDL is opened last, and a missing export fails the whole
// SDL list like any other.
#define KX_SDL_API(X) \
    X(SDL_Init) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_WasInit) X(SDL_Quit) \
    X(SDL_GetError) X(SDL_SetHint) X(SDL_GetVersion) \
    X(SDL_GetCurrentAudioDriver) X(SDL_GetCurrentVideoDriver) \
    X(SDL_OpenAudioDevice) X(SDL_CloseAudioDevice) X(SDL_PauseAudioDevice) \
    X(SDL_LockAudioDevice) X(SDL_UnlockAudioDevice) X(SDL_MixAudioFormat) X(SDL_QueueAudio) \
    X(SDL_GetQueuedAudioSize) X(SDL_ClearQueuedAudio) \
    X(SDL_LoadWAV_RW) X(SDL_RWFromFile) X(SDL_FreeWAV) \
    X(SDL_CreateWindow) X(SDL_CreateWindowFrom) X(SDL_DestroyWindow) X(SDL_GetWindowSize) \
    X(SDL_ShowWindow) X(SDL_HideWindow) X(SDL_GetWindowID) X(SDL_SetWindowSize) \
    X(SDL_CreateRenderer) X(SDL_DestroyRenderer) X(SDL_CreateTexture) X(SDL_DestroyTexture) \
    X(SDL_UpdateYUVTexture) X(SDL_RenderClear) X(SDL_RenderCopy) X(SDL_RenderPresent) \
    X(SDL_SetRenderDrawColor) X(SDL_RenderFillRect) X(SDL_GetRendererOutputSize) \
    X(SDL_CreateRGBSurfaceWithFormat) X(SDL_FreeSurface) X(SDL_CreateSoftwareRenderer) \
    X(SDL_WaitEvent) X(SDL_WaitEventTimeout) X(SDL_PollEvent) X(SDL_PushEvent) \
    X(SDL_RegisterEvents) X(SDL_EventState) X(SDL_FlushEvent) \
    X(SDL_AddTimer) X(SDL_RemoveTimer) X(SDL_Delay) X(SDL_GetTicks)
// clang-format on

namespace lav {
// Declares each slot as an extern pointer with the exact type of the library function.
// FFmpegApi.cpp defines every one of them as null, and the generated Unbind functions reset them
// to null again.
#define KX_DECLARE_ENTRY(name) extern decltype(&::name) name;
KX_AVUTIL_API(KX_DECLARE_ENTRY)
KX_AVCODEC_API(KX_DECLARE_ENTRY)
KX_AVDEVICE_API(KX_DECLARE_ENTRY)
KX_AVFILTER_API(KX_DECLARE_ENTRY)
KX_AVFORMAT_API(KX_DECLARE_ENTRY)
KX_SWSCALE_API(KX_DECLARE_ENTRY)
KX_SWRESAMPLE_API(KX_DECLARE_ENTRY)
KX_SDL_API(KX_DECLARE_ENTRY)
#undef KX_DECLARE_ENTRY
} // namespace lav
