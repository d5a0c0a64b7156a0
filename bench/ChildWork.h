// The work each child process of the benchmark does; each returns the
// process's exit status (0 done).
#pragma once

#include <string>
#include <vector>

namespace kx::bench {

// A 25 fps H.264/AAC clip of `seconds`, `width` x `height`.
int MakeClip(const std::string& path, double seconds, int width, int height);

// The files converted with `profile` as kestrix-cli converts them: the same
// libraries loaded, the same batch logic. `jobs` 0 and `threads` 0 are
// kestrix-cli's automatic choices.
int RunKestrix(int profile, int jobs, int threads, const std::string& outputFolder,
               const std::vector<std::string>& files);

// kestrix-cli itself with `args` (its output discarded): `--info FILE` times
// the prober's start-up as the command pays it.
int RunCliQuietly(const std::vector<std::string>& args);

// What the least program on the libraries does to read a file's streams:
// load the codec, format and utility libraries, open, read the stream
// information, close.
int RunBareInfo(const std::string& input);

// The file converted by the bare pipeline with the profile's settings for
// the benchmark's clip or for the 1920x1080 one.
int RunBare(int profile, bool hdSource, int threads, const std::string& input,
            const std::string& output);

} // namespace kx::bench
