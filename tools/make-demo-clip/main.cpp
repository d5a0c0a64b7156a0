// make-demo-clip: writes a short test-pattern clip with a tone (H.264 and AAC,
// 640x480, 25 fps, stereo 44.1 kHz; 5 seconds unless asked otherwise), made
// with the media libraries, for trying the converter.
//
//   make-demo-clip OUTPUT [SECONDS]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "media/FFmpegLoader.h"
#include "support/TestMedia.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make-demo-clip OUTPUT [SECONDS]\n");
        return 2;
    }
    const double seconds = argc == 3 ? std::atof(argv[2]) : 5.0;
    if (seconds <= 0 || seconds > 3600) {
        std::fprintf(stderr, "make-demo-clip: SECONDS must be between 0 and 3600\n");
        return 2;
    }
    kx::TFFmpegLoader& loader = kx::FFLoader();
    loader.SetLibraryPath(kx::LibraryFolder());
    if (!loader.Load(kx::EngineLibraries)) {
        std::fprintf(stderr, "make-demo-clip: %s\n", loader.LastErrorMessage().c_str());
        return 1;
    }
    kx::test::TestMediaSpec spec = kx::test::H264AacMp4(seconds);
    spec.container.clear(); // chosen by the file name
    spec.width = 640;
    spec.height = 480;
    try {
        kx::test::MakeTestMedia(argv[1], spec);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-demo-clip: %s\n", e.what());
        return 1;
    }
    std::printf("%s\n", argv[1]);
    return 0;
}
