// Program entry: loads the media libraries and reports what it loaded.
#include <cstdio>

#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"

int main() {
    using namespace kx;
    TFFmpegLoader& loader = FFLoader();
    loader.SetLibraryPath(LibraryFolder());
    if (!loader.Load(PlayerLibraries)) {
        std::fprintf(stderr, "%s\n", loader.LastErrorMessage().c_str());
        return 1;
    }
    for (TMediaLibrary lib : {mlAVUtil, mlSwResample, mlSwScale, mlAVCodec, mlAVFormat, mlAVFilter, mlSDL})
        std::printf("loaded %s\n", TFFmpegLoader::LibraryFileName(lib).c_str());
    std::printf("FFmpeg %s\n", lav::av_version_info());
    return 0;
}
