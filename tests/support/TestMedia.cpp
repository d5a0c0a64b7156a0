#include "support/TestMedia.h"

#include <stdexcept>

namespace kx::test {

void MakeTestMedia(const std::string&, const TestMediaSpec&) {
    throw std::runtime_error("MakeTestMedia: not written yet");
}

} // namespace kx::test
