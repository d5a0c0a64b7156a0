// The choice lists of the options window, compiled in. Entries are the exact
// display texts; positions count from 0.
#include "profiles/OptionSets.h"

#include <algorithm>

namespace kx {
namespace {

// clang-format off
constexpr std::string_view VE1[] = {
    "Divx 5 视频压缩器",
    "MPEG4 视频压缩器",
    "XviD 视频压缩器1",
    "XviD 视频压缩器2",
    "Divx 视频压缩器",
    "Mjpeg 视频压缩器",
    "H264/AVC高清视频压缩器",
};
// The same five texts as VE3, VE4 and VE19, in another order; matches go by exact text, so
// "MPEG4视频压缩器" here, without a space, differs from "MPEG4 视频压缩器" in VE1.
constexpr std::string_view VE2[] = {
    "MPEG4视频压缩器",
    "Divx 5 视频压缩器",
    "XviD 视频压缩器1",
    "XviD 视频压缩器2",
    "H264/AVC高清视频压缩器",
};
// VE2's five entries with XviD moved ahead of Divx 5; only the order, and so the positions,
// differ.
constexpr std::string_view VE3[] = {
    "MPEG4视频压缩器",
    "XviD 视频压缩器1",
    "XviD 视频压缩器2",
    "H264/AVC高清视频压缩器",
    "Divx 5 视频压缩器",
};
constexpr std::string_view VE4[] = {
    "MPEG4视频压缩器",
    "XviD 视频压缩器1",
    "XviD 视频压缩器2",
    "Divx 5 视频压缩器",
    "H264/AVC高清视频压缩器",
};
// VE5, VE6, VE8, VE9, VE13 to VE16 and VE21 each hold a single text, so their box has one choice
// only.
constexpr std::string_view VE5[] = {
    "FLASH格式视频压缩器",
};
constexpr std::string_view VE6[] = {
    "FLV格式视频压缩器",
};
constexpr std::string_view VE7[] = {
    "RM视频压缩器1",
    "RM视频压缩器2",
};
constexpr std::string_view VE8[] = {
    "QuickTime视频压缩器",
};
constexpr std::string_view VE9[] = {
    "MPEG视频压缩器",
};
constexpr std::string_view VE10[] = {
    "PAL_DVD视频压缩器",
    "NTSC_DVD视频压缩器",
};
// VE10 to VE12 each hold two texts, the PAL one at position 0 and the NTSC one at 1.
constexpr std::string_view VE11[] = {
    "PAL_SVCD视频压缩器",
    "NTSC_SVCD视频压缩器",
};
constexpr std::string_view VE12[] = {
    "PAL_VCD视频压缩器",
    "NTSC_VCD视频压缩器",
};
constexpr std::string_view VE13[] = {
    "WMV视频压缩器",
};
constexpr std::string_view VE14[] = {
    "ASF视频压缩器",
};
// The same text as the Mjpeg entry of VE1 and VE20, so a lookup by text treats them alike.
constexpr std::string_view VE15[] = {
    "Mjpeg 视频压缩器",
};
// Its text says the format has no video; it is a display text like the others, not a codec name.
constexpr std::string_view VE16[] = {
    "该格式无视频",
};
// VE1 without its Mjpeg entry: six texts in the same order.
constexpr std::string_view VE17[] = {
    "Divx 5 视频压缩器",
    "MPEG4 视频压缩器",
    "XviD 视频压缩器1",
    "XviD 视频压缩器2",
    "Divx 视频压缩器",
    "H264/AVC高清视频压缩器",
};
// VE17's six texts with the H264/AVC entry moved to position 0.
constexpr std::string_view VE18[] = {
    "H264/AVC高清视频压缩器",
    "Divx 5 视频压缩器",
    "MPEG4 视频压缩器",
    "XviD 视频压缩器1",
    "XviD 视频压缩器2",
    "Divx 视频压缩器",
};
constexpr std::string_view VE19[] = {
    "Divx 5 视频压缩器",
    "MPEG4视频压缩器",
    "XviD 视频压缩器1",
    "XviD 视频压缩器2",
    "H264/AVC高清视频压缩器",
};
// All seven texts of VE1, with the H264/AVC entry at position 0 instead of 6.
constexpr std::string_view VE20[] = {
    "H264/AVC高清视频压缩器",
    "Divx 5 视频压缩器",
    "MPEG4 视频压缩器",
    "XviD 视频压缩器1",
    "XviD 视频压缩器2",
    "Divx 视频压缩器",
    "Mjpeg 视频压缩器",
};
constexpr std::string_view VE21[] = {
    "MPEG2视频压缩器",
};
// Eight rates from 128 to 2000 kbps; the whole text, quality note included, is the entry.
constexpr std::string_view VB1[] = {
    "128 kbps(超低质量)",
    "288 kbps(低质量)",
    "528 kbps(中等质量)",
    "816 kbps(高质量)",
    "1200 kbps(很高质量)",
    "1600 kbps(极高质量)",
    "1800 kbps(极高质量)",
    "2000 kbps(极高质量)",
};
constexpr std::string_view VB2[] = {
    "216 kbps(超低质量)",
    "384 kbps(低质量)",
    "512 kbps(中等质量)",
    "768 kbps(高质量)",
    "1500 kbps(很高质量)",
};
constexpr std::string_view VB3[] = {
    "216 kbps(超低质量)",
    "384 kbps(低质量)",
    "512 kbps(中等质量)",
    "768 kbps(高质量)",
    "1000 kbps(很高质量)",
    "1200 kbps(很高质量)",
    "1400 kbps(很高质量)",
    "1500 kbps(很高质量)",
    "1600 kbps(极高质量)",
    "1800 kbps(极高质量)",
    "2000 kbps(极高质量)",
    "2500 kbps(极高质量)",
};
// The first seven texts have a space before "(" and the last two none; those spaces are part of
// the exact texts.
constexpr std::string_view VB4[] = {
    "192 kbps (超低质量)",
    "384 kbps (低质量)",
    "600 kbps (中等质量)",
    "768 kbps (高质量)",
    "1000 kbps (很高质量)",
    "1200 kbps (很高质量)",
    "1500 kbps (很高质量)",
    "1800 kbps(极高质量)",
    "2000 kbps(极高质量)",
};
constexpr std::string_view VB5[] = {
    "192 kbps (超低质量)",
    "384 kbps (低质量)",
    "528 kbps (中等质量)",
    "600 kbps (中等质量)",
    "768 kbps (高质量)",
    "816 kbps (高质量)",
    "1000 kbps (很高质量)",
    "1200 kbps (很高质量)",
    "1500 kbps (很高质量)",
    "1800 kbps(极高质量)",
    "2000 kbps(极高质量)",
};
// Fifteen rates up to 9000 kbps. Its quality notes differ from VB1's for the same rate (528 is
// "低质量" here and "中等质量" there), so equal rates appear under different texts.
constexpr std::string_view VB6[] = {
    "128 kbps(超低质量)",
    "288 kbps(低质量)",
    "528 kbps(低质量)",
    "816 kbps(低质量)",
    "1200 kbps(一般质量)",
    "1600 kbps(一般质量)",
    "1800 kbps(一般质量)",
    "2000 kbps(中等质量)",
    "3000 kbps(高质量)",
    "4000 kbps(高质量)",
    "5000 kbps(极高质量)",
    "6000 kbps(极高质量)",
    "7000 kbps(极高质量)",
    "8000 kbps(极高质量)",
    "9000 kbps(极高质量)",
};
// VB7, FS5, FR6 and AM2 each hold only "无"; for that text the accept step clears the frame size,
// the frame rate and the aspect.
constexpr std::string_view VB7[] = {
    "无",
};
constexpr std::string_view VB8[] = {
    "128 kbps(超低质量)",
    "288 kbps(低质量)",
    "528 kbps(中等质量)",
    "816 kbps(高质量)",
    "1000 kbps(高质量)",
    "1200 kbps(很高质量)",
    "1600 kbps(极高质量)",
    "1800 kbps(极高质量)",
    "2000 kbps(极高质量)",
    "2500 kbps(极高质量)",
    "3000 kbps(极高质量)",
};
constexpr std::string_view VB9[] = {
    "192 kbps (超低质量)",
    "384 kbps (低质量)",
    "528 kbps (中等质量)",
    "600 kbps (中等质量)",
    "768 kbps (高质量)",
    "816 kbps (高质量)",
    "1000 kbps (很高质量)",
    "1200 kbps (很高质量)",
    "1500 kbps (很高质量)",
    "1800 kbps(极高质量)",
    "2000 kbps(极高质量)",
    "2500 kbps(极高质量)",
    "3000 kbps(极高质量)",
};
// Starts at 768 kbps, while every other VB list starts at 128, 192 or 216.
constexpr std::string_view VB10[] = {
    "768 kbps (高质量)",
    "816 kbps (高质量)",
    "1000 kbps (很高质量)",
    "1200 kbps (很高质量)",
    "1500 kbps (很高质量)",
    "1800 kbps(极高质量)",
    "2000 kbps(极高质量)",
    "2500 kbps(极高质量)",
    "3000 kbps(极高质量)",
    "3500 kbps(极高质量)",
};
constexpr std::string_view VB11[] = {
    "128 kbps(超低质量)",
    "288 kbps(低质量)",
    "528 kbps(中等质量)",
    "816 kbps(高质量)",
    "1200 kbps(很高质量)",
    "1600 kbps(极高质量)",
    "1800 kbps(极高质量)",
    "2000 kbps(极高质量)",
    "2500 kbps(极高质量)",
    "3000 kbps(极高质量)",
};
constexpr std::string_view VB12[] = {
    "192 kbps (超低质量)",
    "384 kbps (低质量)",
    "528 kbps (中等质量)",
    "600 kbps (中等质量)",
    "768 kbps (高质量)",
    "816 kbps (高质量)",
    "1000 kbps (很高质量)",
    "1200 kbps (很高质量)",
    "1500 kbps (很高质量)",
    "1800 kbps(极高质量)",
    "2000 kbps(极高质量)",
    "2500 kbps(极高质量)",
    "3000 kbps(极高质量)",
    "3500 kbps(极高质量)",
};
constexpr std::string_view VB13[] = {
    "128 kbps(超低质量)",
    "288 kbps(低质量)",
    "528 kbps(中等质量)",
    "816 kbps(高质量)",
    "1000 kbps(高质量)",
    "1200 kbps(很高质量)",
    "1600 kbps(极高质量)",
    "1800 kbps(极高质量)",
    "2000 kbps(极高质量)",
    "2500 kbps(极高质量)",
    "3000 kbps(极高质量)",
    "3500 kbps(极高质量)",
    "4000 kbps(极高质量)",
};
constexpr std::string_view VB14[] = {
    "192 kbps (超低质量)",
    "384 kbps (低质量)",
    "600 kbps (中等质量)",
    "768 kbps (高质量)",
    "1000 kbps (很高质量)",
    "1200 kbps (很高质量)",
    "1500 kbps (很高质量)",
    "1800 kbps(极高质量)",
    "2000 kbps(极高质量)",
    "2500 kbps(极高质量)",
    "3000 kbps(极高质量)",
};
// Position 0, "保持原分辨率", is the keep-source choice: the accept step turns it into an empty frame
// size.
constexpr std::string_view FS1[] = {
    "保持原分辨率",
    "176*144",
    "240*176",
    "320*240",
    "352*240",
    "352*288",
    "384*288",
    "480*480",
    "480*576",
    "640*368",
    "640*480",
    "704*480",
    "704*576",
    "720*480",
    "720*576",
    "1280*720",
};
// No keep-source entry here; two texts have two spaces before "(", and those spaces are part of
// the exact text.
constexpr std::string_view FS2[] = {
    "320*240 (PSP所有固件版本适用)",
    "368*208 (PSP 2.0或更高固件版本适用)",
    "480*272  (PSP 3.03或更高固件版本适用)",
    "720*480  (PSP 3.4或更高固件版本适用)",
};
constexpr std::string_view FS3[] = {
    "320*240 (PSP所有固件版本适用)",
    "368*208 (PSP 2.0或更高固件版本适用)",
    "480*272  (PSP 3.03或更高固件版本适用)",
    "640*480  (PSP 3.03或更高固件版本适用)",
    "720*480  (标清SD格式)",
    "1280*720  (高清晰HD格式)",
    "1920*1080  (高清晰HD格式)",
};
// Not sorted: 176*144 comes before 160*120 (as in FS11), and the box shows them in this order.
constexpr std::string_view FS4[] = {
    "128*96",
    "176*144",
    "160*120",
    "320*240",
    "352*288",
    "368*208",
    "640*480",
};
constexpr std::string_view FS5[] = {
    "无",
};
// FS1's sixteen texts with 1024*768 and larger sizes up to 2560*1600 added, 25 in all.
constexpr std::string_view FS6[] = {
    "保持原分辨率",
    "176*144",
    "240*176",
    "320*240",
    "352*240",
    "352*288",
    "384*288",
    "480*480",
    "480*576",
    "640*368",
    "640*480",
    "704*480",
    "704*576",
    "720*480",
    "720*576",
    "1024*768",
    "1280*720",
    "1280*1024",
    "1600*1024",
    "1600*1200",
    "1920*1080",
    "1920*1200",
    "1920*1600",
    "2048*1536",
    "2560*1600",
};
// Only large sizes follow the keep entry, up to 4096*3112; FS9 is this list without its last two
// texts.
constexpr std::string_view FS7[] = {
    "保持原分辨率",
    "1024*768",
    "1280*720",
    "1280*1024",
    "1600*1024",
    "1600*1200",
    "1920*1080",
    "1920*1200",
    "1920*1600",
    "2048*1536",
    "2560*1600",
    "3656*2664",
    "4096*3112",
};
constexpr std::string_view FS8[] = {
    "保持原分辨率",
    "640*480",
    "704*480",
    "704*576",
    "720*480",
    "720*576",
    "1024*768",
    "1280*720",
    "1280*1024",
    "1600*1024",
    "1600*1200",
    "1920*1080",
    "1920*1200",
    "1920*1600",
    "2048*1536",
    "2560*1600",
};
constexpr std::string_view FS9[] = {
    "保持原分辨率",
    "1024*768",
    "1280*720",
    "1280*1024",
    "1600*1024",
    "1600*1200",
    "1920*1080",
    "1920*1200",
    "1920*1600",
    "2048*1536",
    "2560*1600",
};
constexpr std::string_view FS10[] = {
    "保持原分辨率",
    "176*144",
    "240*176",
    "320*240",
    "352*240",
    "352*288",
    "384*288",
    "480*480",
    "480*576",
    "640*368",
    "640*480",
    "704*480",
    "704*576",
    "720*480",
    "720*576",
    "1280*720",
    "1920*1080",
};
constexpr std::string_view FS11[] = {
    "保持原分辨率",
    "128*96",
    "176*144",
    "160*120",
    "320*240",
    "352*288",
    "368*208",
    "480*320",
    "480*368",
    "512*384",
    "640*480",
    "704*480",
    "704*576",
    "720*480",
    "720*576",
    "1024*768",
    "1280*720",
    "1280*1024",
    "1600*1024",
    "1600*1200",
    "1920*1080",
    "1920*1200",
    "1920*1600",
    "2048*1536",
    "2560*1600",
};
// Twelve texts: the keep entry at position 0, which the accept step turns into an empty frame
// rate, then rates from 10.00 to 30.00.
constexpr std::string_view FR1[] = {
    "保持原帧速率",
    "10.00",
    "13.00",
    "15.00",
    "18.00",
    "20.00",
    "23.00",
    "23.97",
    "24.00",
    "25.00",
    "29.97",
    "30.00",
};
constexpr std::string_view FR2[] = {
    "15.00",
    "23.98",
    "29.97",
};
// Holds 23.97 and 23.98 as two separate texts.
constexpr std::string_view FR3[] = {
    "20.00",
    "23.97",
    "23.98",
    "24.00",
    "25.00",
    "29.97",
    "30.00",
};
// Whole rates are written without decimals ("10", "24"), unlike FR1 to FR3.
constexpr std::string_view FR4[] = {
    "10",
    "12",
    "15",
    "20",
    "23.98",
    "24",
    "25",
    "29.97",
    "30",
};
// FR1 without 29.97: eleven texts.
constexpr std::string_view FR5[] = {
    "保持原帧速率",
    "10.00",
    "13.00",
    "15.00",
    "18.00",
    "20.00",
    "23.00",
    "23.97",
    "24.00",
    "25.00",
    "30.00",
};
constexpr std::string_view FR6[] = {
    "无",
};
// The Flac entry here (and in AE4, AE5 and AE14) can name an encoder that a container refuses;
// FitAudioEncoderToContainer then falls back to the container's default.
constexpr std::string_view AE1[] = {
    "MP3音频编码器",
    "Flac音频编码器",
    "AAC音频编码器",
    "AC3音频编码器",
};
constexpr std::string_view AE2[] = {
    "AAC音频编码器",
};
constexpr std::string_view AE3[] = {
    "自动音频编码器",
};
constexpr std::string_view AE4[] = {
    "AAC音频编码器",
    "MP3音频编码器",
    "Flac音频编码器",
    "AC3音频编码器",
};
// Five texts with MP2 first; AE13 holds MP2 alone.
constexpr std::string_view AE5[] = {
    "MP2音频编码器",
    "MP3音频编码器",
    "Flac音频编码器",
    "AAC音频编码器",
    "AC3音频编码器",
};
constexpr std::string_view AE6[] = {
    "WMV音频编码器",
};
constexpr std::string_view AE7[] = {
    "ASF音频编码器1",
    "ASF音频编码器2",
};
constexpr std::string_view AE8[] = {
    "MP3音频编码器",
};
constexpr std::string_view AE9[] = {
    "WMA音频编码器",
};
constexpr std::string_view AE10[] = {
    "WAVE音频编码器",
};
constexpr std::string_view AE11[] = {
    "AC3音频编码器",
};
constexpr std::string_view AE12[] = {
    "OGG音频编码器",
};
constexpr std::string_view AE13[] = {
    "MP2音频编码器",
};
constexpr std::string_view AE14[] = {
    "Flac音频编码器",
};
constexpr std::string_view AE15[] = {
    "RM音频编码器",
};
constexpr std::string_view AE16[] = {
    "AMR音频编码器",
};
constexpr std::string_view AE17[] = {
    "AAC音频编码器",
    "MP3音频编码器",
};
// Seventeen rates from 16 to 320, written as bare digits with no unit.
constexpr std::string_view AB1[] = {
    "16",
    "24",
    "32",
    "40",
    "48",
    "56",
    "64",
    "80",
    "96",
    "112",
    "128",
    "144",
    "160",
    "192",
    "224",
    "256",
    "320",
};
constexpr std::string_view AB2[] = {
    "64",
    "96",
    "128",
};
constexpr std::string_view AB3[] = {
    "64",
    "96",
    "128",
    "144",
    "160",
    "192",
    "224",
    "256",
    "320",
};
constexpr std::string_view AB4[] = {
    "自动音频比特率",
};
// Eight rates from 4.75 to 12.2; this is the only AB list with decimals.
constexpr std::string_view AB5[] = {
    "4.75",
    "5.15",
    "5.9",
    "6.7",
    "7.4",
    "7.95",
    "10.2",
    "12.2",
};
// Six sample rates in hertz, from 11025 to 48000.
constexpr std::string_view SR1[] = {
    "11025",
    "16000",
    "22050",
    "32000",
    "44100",
    "48000",
};
constexpr std::string_view SR2[] = {
    "24000",
};
constexpr std::string_view SR3[] = {
    "24000",
    "32000",
    "44100",
    "48000",
};
constexpr std::string_view SR4[] = {
    "44100",
    "48000",
};
constexpr std::string_view SR5[] = {
    "11025",
    "22050",
    "44100",
};
// Its only text, "自动音频采样率", is what the accept step turns into "AUTO"; every other SR text is
// copied as it stands.
constexpr std::string_view SR6[] = {
    "自动音频采样率",
};
constexpr std::string_view SR7[] = {
    "11025",
    "22050",
    "44100",
    "48000",
};
constexpr std::string_view SR8[] = {
    "11025",
    "22050",
    "32000",
    "44100",
    "48000",
};
constexpr std::string_view SR9[] = {
    "8000",
};
// Stereo at position 0 and mono at 1; a text ChannelsFor does not know leaves the channel count as
// it was.
constexpr std::string_view CH1[] = {
    "立体声",
    "单声道",
};
constexpr std::string_view CH2[] = {
    "单声道",
};
// Exactly the two texts that the accept step maps to "4:3" and "16:9".
constexpr std::string_view AM1[] = {
    "普通视频4:3模式",
    "宽屏视频16:9模式",
};
constexpr std::string_view AM2[] = {
    "无",
};
// Twenty-eight texts from silence, through "音量保持不变" at position 10, up to "音量增加7倍"; VolumeFor
// turns the chosen text into the volume value.
constexpr std::string_view VL1[] = {
    "无声音",
    "音量降低90%",
    "音量降低80%",
    "音量降低70%",
    "音量降低60%",
    "音量降低50%",
    "音量降低40%",
    "音量降低30%",
    "音量降低20%",
    "音量降低10%",
    "音量保持不变",
    "音量增加10%",
    "音量增加20%",
    "音量增加30%",
    "音量增加40%",
    "音量增加50%",
    "音量增加60%",
    "音量增加70%",
    "音量增加80%",
    "音量增加90%",
    "音量增加1倍",
    "音量增加1.5倍",
    "音量增加2倍",
    "音量增加3倍",
    "音量增加4倍",
    "音量增加5倍",
    "音量增加6倍",
    "音量增加7倍",
};
// clang-format on

constexpr TChoiceList kChoiceLists[] = {
    {"VE1", VE1},   {"VE2", VE2},   {"VE3", VE3},   {"VE4", VE4},   {"VE5", VE5},   {"VE6", VE6},
    {"VE7", VE7},   {"VE8", VE8},   {"VE9", VE9},   {"VE10", VE10}, {"VE11", VE11}, {"VE12", VE12},
    {"VE13", VE13}, {"VE14", VE14}, {"VE15", VE15}, {"VE16", VE16}, {"VE17", VE17}, {"VE18", VE18},
    {"VE19", VE19}, {"VE20", VE20}, {"VE21", VE21}, {"VB1", VB1},   {"VB2", VB2},   {"VB3", VB3},
    {"VB4", VB4},   {"VB5", VB5},   {"VB6", VB6},   {"VB7", VB7},   {"VB8", VB8},   {"VB9", VB9},
    {"VB10", VB10}, {"VB11", VB11}, {"VB12", VB12}, {"VB13", VB13}, {"VB14", VB14}, {"FS1", FS1},
    {"FS2", FS2},   {"FS3", FS3},   {"FS4", FS4},   {"FS5", FS5},   {"FS6", FS6},   {"FS7", FS7},
    {"FS8", FS8},   {"FS9", FS9},   {"FS10", FS10}, {"FS11", FS11}, {"FR1", FR1},   {"FR2", FR2},
    {"FR3", FR3},   {"FR4", FR4},   {"FR5", FR5},   {"FR6", FR6},   {"AE1", AE1},   {"AE2", AE2},
    {"AE3", AE3},   {"AE4", AE4},   {"AE5", AE5},   {"AE6", AE6},   {"AE7", AE7},   {"AE8", AE8},
    {"AE9", AE9},   {"AE10", AE10}, {"AE11", AE11}, {"AE12", AE12}, {"AE13", AE13}, {"AE14", AE14},
    {"AE15", AE15}, {"AE16", AE16}, {"AE17", AE17}, {"AB1", AB1},   {"AB2", AB2},   {"AB3", AB3},
    {"AB4", AB4},   {"AB5", AB5},   {"SR1", SR1},   {"SR2", SR2},   {"SR3", SR3},   {"SR4", SR4},
    {"SR5", SR5},   {"SR6", SR6},   {"SR7", SR7},   {"SR8", SR8},   {"SR9", SR9},   {"CH1", CH1},
    {"CH2", CH2},   {"AM1", AM1},   {"AM2", AM2},   {"VL1", VL1},
};

} // namespace

// All 88 lists in the table's order, each under an Id equal to its array's name.
std::span<const TChoiceList> ChoiceLists() {
    return kChoiceLists;
}

// A linear scan that compares Ids exactly, so case matters; it returns the first match, or null
// for an unknown Id such as "VE22".
const TChoiceList* FindChoiceList(std::string_view id) {
    const auto* it = std::find_if(std::begin(kChoiceLists), std::end(kChoiceLists),
                                  [id](const TChoiceList& list) { return list.Id == id; });
    return it == std::end(kChoiceLists) ? nullptr : it;
}

} // namespace kx
