// A copy of a clip with one bitmap (DVD) subtitle added: an opaque white box
// shown from the start for `seconds`. Made with the libraries; throws
// std::runtime_error naming the failing step.
#pragma once

#include <string>

namespace kx::test {

struct SubtitleBox {
    int x, y, width, height;
};

void AddWhiteBoxSubtitle(const std::string& clip, const std::string& output, SubtitleBox box,
                         double seconds);

} // namespace kx::test
