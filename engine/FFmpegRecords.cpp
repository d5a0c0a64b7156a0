/*
 * Puts input and output option records back to their declared defaults.
 */
#include "engine/FFmpegRecords.h"

namespace kx {

void ResetInputOptions(TInputOptions& options) {
    options = TInputOptions{};
}

void ResetOutputOptions(TOutputOptions& options) {
    options = TOutputOptions{};
}

} // namespace kx
