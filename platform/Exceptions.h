// Exception classes shared by the components.
#pragma once

#include <stdexcept>
#include <string>

namespace kx {

// Base of every error the components raise; the guards raise it directly.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// Every error that the engine raises itself.
class FFmpegException : public Exception {
public:
    using Exception::Exception;
};

// A broken precondition ("Assertion failure" when no text is given).
class EAssertionFailed : public Exception {
public:
    explicit EAssertionFailed(const std::string& message = "Assertion failure")
        : Exception(message) {}
};

// A text that should have been a number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Raises EAssertionFailed with `message` when `condition` is false.
void Assert(bool condition, const std::string& message = "Assertion failure");

} // namespace kx
