/*
 * Implements the Assert guard: a false condition raises EAssertionFailed.
 */
#include "platform/Exceptions.h"

namespace kx {

void Assert(bool condition, const std::string& message) {
    if (!condition)
        throw EAssertionFailed(message);
}

} // namespace kx
