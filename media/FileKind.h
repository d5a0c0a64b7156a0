// What kind of entry an input name points at, before anything opens it.
#pragma once

#include <string>

namespace kx {

// Why an input cannot be read as a file: "is a folder, not a file", "is a
// named pipe (FIFO), not a regular file", and the like for devices and
// sockets. Empty for a regular file (links followed), for a name that does
// not exist (opening it reports that) and for a URL of another protocol.
// Opening a FIFO or a device would block or never end, so such inputs are
// refused before they are opened.
std::string NonRegularFileReason(const std::string& fileName);

} // namespace kx
