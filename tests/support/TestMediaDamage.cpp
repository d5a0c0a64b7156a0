// Damage done to generated media byte by byte: headers kept without their
// media, an index that lists nothing, timestamps moved, a sample rate changed.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "support/TestMedia.h"

namespace kx::test {
namespace {

using Bytes = std::vector<unsigned char>;
// The largest size_t. It marks a tag or box that was not found, and as FindTag's default `to` it
// means "up to the end of the bytes".
constexpr size_t NotFound = static_cast<size_t>(-1);

// Reads the whole file into memory. Any open failure throws before anything is read.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Truncates and rewrites the whole file. A failed open leaves the stream failed, so the write does
// nothing and the same check throws.
void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Reads four bytes, most significant first, as MP4 sizes are stored. The caller must keep at + 4
// within the bytes.
uint32_t BigEndian32(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// Offset of the first `tag` (four characters) in [from, to).
size_t FindTag(const Bytes& b, const char* tag, size_t from = 0, size_t to = NotFound) {
    // The bound min(size, to) keeps a whole four-byte tag inside both the bytes and the range. The
    // scan goes byte by byte without regard to box boundaries, so a match can also come from
    // payload bytes.
    for (size_t i = from; i + 4 <= std::min(b.size(), to); ++i)
        if (std::memcmp(&b[i], tag, 4) == 0)
            return i;
    return NotFound;
}

// Offset and size of the top-level MP4 box of that type.
std::pair<size_t, size_t> Mp4Box(const Bytes& b, const char* type) {
    // Each box starts with its 32-bit size, which counts the 8-byte header, so adding it reaches
    // the next sibling. A size below 8 (0 means "to the end", 1 means a 64-bit size follows) ends
    // the walk, so boxes after such a box are not found.
    for (size_t at = 0; at + 8 <= b.size();) {
        const uint32_t size = BigEndian32(b, at);
        if (std::memcmp(&b[at + 4], type, 4) == 0)
            return {at, size};
        if (size < 8)
            break;
        at += size;
    }
    return {NotFound, 0};
}

// A 33-bit MPEG timestamp of a PES header (five bytes with marker bits).
int64_t PesTime(const Bytes& b, size_t at) {
    // Byte 0 carries bits 32..30 in its bits 3..1. Byte 1 and the top seven bits of byte 2 carry
    // bits 29..15, and bytes 3 and 4 carry bits 14..0. The low bit of bytes 0, 2 and 4 is a marker
    // bit and is skipped.
    return static_cast<int64_t>((b[at] >> 1) & 7) << 30 | b[at + 1] << 22 | (b[at + 2] >> 1) << 15 |
           b[at + 3] << 7 | b[at + 4] >> 1;
}

void SetPesTime(Bytes& b, size_t at, int64_t value) {
    // Wraps to 33 bits, the width of the MPEG clock, so a shift past its end or below zero wraps
    // around.
    value &= (int64_t{1} << 33) - 1;
    // Keeps the high nibble of byte 0, the prefix that tells a PTS from a DTS, and sets the marker
    // bit.
    b[at] = static_cast<unsigned char>((b[at] & 0xF0) | ((value >> 29) & 0x0E) | 1);
    b[at + 1] = static_cast<unsigned char>(value >> 22);
    b[at + 2] = static_cast<unsigned char>(((value >> 14) & 0xFE) | 1);
    b[at + 3] = static_cast<unsigned char>(value >> 7);
    b[at + 4] = static_cast<unsigned char>(((value << 1) & 0xFE) | 1);
}

} // namespace

// Prefers a top-level MP4 media box and otherwise uses the first "data" tag anywhere. Eight bytes
// past its start are kept, which is the box or chunk header. For example, an mdat at offset 48
// leaves a 56-byte file.
void CutAfterHeader(const std::string& path) {
    Bytes bytes = ReadBytes(path);
    const size_t mdat = Mp4Box(bytes, "mdat").first;
    const size_t data = FindTag(bytes, "data");
    const size_t end = mdat != NotFound ? mdat + 8 : data != NotFound ? data + 8 : NotFound;
    if (end == NotFound || end > bytes.size())
        throw std::runtime_error("CutAfterHeader: no MP4 media box or WAV data chunk in " + path);
    bytes.resize(end);
    WriteBytes(path, bytes);
}

void EmptyMp4Index(const std::string& path) {
    Bytes bytes = ReadBytes(path);
    const auto [moov, size] = Mp4Box(bytes, "moov");
    if (moov == NotFound)
        throw std::runtime_error("EmptyMp4Index: no index box in " + path);
    // The index box's end, taken from its size field as read. Each stsz found must lie within it.
    const size_t end = moov + size;
    // stsz: version and flags, sample size, sample count.
    for (size_t at = FindTag(bytes, "stsz", moov, end); at != NotFound && at + 16 <= end;
         at = FindTag(bytes, "stsz", at + 4, end))
        std::memset(&bytes[at + 12], 0, 4);
    WriteBytes(path, bytes);
}

void ShiftPesTimes(const std::string& path, bool video, int nth, double seconds, bool withDts) {
    Bytes b = ReadBytes(path);
    int seen = 0;
    // Assumes back-to-back 188-byte packets from offset 0. A packet counts only if it has the 0x47
    // sync byte and the payload-unit-start bit.
    for (size_t p = 0; p + 188 <= b.size(); p += 188) {
        if (b[p] != 0x47 || (b[p + 1] & 0x40) == 0)
            continue; // not the start of a payload unit
        // Adaptation field control 2 or 3 means an adaptation field comes first. Its length byte
        // at p + 4 plus that byte itself are skipped to reach the payload.
        const int adaptation = (b[p + 3] >> 4) & 3;
        const size_t q = p + 4 + (adaptation >= 2 ? 1 + b[p + 4] : 0);
        // 19 bytes cover the start code, stream id, length, two flag bytes, header length, PTS and
        // DTS.
        if (q + 19 > p + 188 || b[q] != 0 || b[q + 1] != 0 || b[q + 2] != 1)
            continue;
        const int id = b[q + 3];
        // The stream ids 0xE0..0xEF are video and 0xC0..0xDF are audio. `seen` counts only packets
        // of the asked kind, so nth is counted within that kind.
        if (!(video ? id >= 0xE0 && id <= 0xEF : id >= 0xC0 && id <= 0xDF) || ++seen != nth)
            continue;
        // Converts to the 90 kHz clock, truncating toward zero. For example, 0.5 s becomes 45000
        // ticks.
        const auto shift = static_cast<int64_t>(seconds * 90000);
        SetPesTime(b, q + 9, PesTime(b, q + 9) + shift);
        // The top two bits of the flags byte equal 3 only when both a PTS and a DTS are present,
        // with the DTS at q + 14.
        if (withDts && (b[q + 7] >> 6) == 3)
            SetPesTime(b, q + 14, PesTime(b, q + 14) + shift);
        WriteBytes(path, b);
        return;
    }
    throw std::runtime_error("ShiftPesTimes: no such PES packet in " + path);
}

void SetWavSampleRate(const std::string& path, uint32_t rate) {
    Bytes b = ReadBytes(path);
    // In the format chunk, the sample rate sits at +12, the byte rate at +16 and the block align
    // at +20, all little-endian.
    const size_t fmt = FindTag(b, "fmt ");
    if (fmt == NotFound || fmt + 24 > b.size())
        throw std::runtime_error("SetWavSampleRate: no format chunk in " + path);
    const uint32_t blockAlign = b[fmt + 20] | b[fmt + 21] << 8;
    for (int i = 0; i < 4; ++i) {
        b[fmt + 12 + i] = static_cast<unsigned char>(rate >> (8 * i));
        // The byte rate is rate × block align. For example, 22050 Hz with 4-byte stereo 16-bit
        // blocks gives 88200.
        b[fmt + 16 + i] = static_cast<unsigned char>((rate * blockAlign) >> (8 * i));
    }
    WriteBytes(path, b);
}

void JoinFiles(const std::vector<std::string>& parts, const std::string& target) {
    std::ofstream out(target, std::ios::binary);
    for (const std::string& part : parts) {
        std::ifstream in(part, std::ios::binary);
        // A part that yields no bytes, because it is missing or empty, also sets the fail bit of
        // `out`, so it too ends in the "cannot write" error.
        out << in.rdbuf();
    }
    if (!out)
        throw std::runtime_error("cannot write " + target);
}

} // namespace kx::test
