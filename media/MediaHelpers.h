// Media values shared by the prober, engine, player and previewer.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

// "HH:MM:SS.mmm" of a time in microseconds (hours not reduced modulo 24);
// "N/A" for the no-time-stamp value.
std::string FormatTimestamp(int64_t timeUs);

// name + ": " + the message of a library error code: the fixed texts of the
// common codes, the system's text for any other errno value ("No space left
// on device"), else "Error number %d occurred".
std::string MediaErrorText(const std::string& name, int code);
// The message alone.
std::string MediaErrorMessage(int code);

// "Video", "Audio", "Data", "Subtitle", "Attachment", else "Unknown".
std::string MediaTypeName(int mediaType);

int ClipInt(int value, int low, int high);

// Reads a whole file into a zero-terminated buffer from av_malloc; `size`
// counts the terminating zero. 0 on success, -1 when the file cannot be
// opened, -12 (out of memory) when the buffer cannot be allocated.
int ReadWholeFile(const std::string& fileName, uint8_t*& buffer, int64_t& size);

} // namespace kx
