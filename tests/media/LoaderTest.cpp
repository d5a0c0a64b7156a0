#include <gtest/gtest.h>

#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"

using namespace kx;

TEST(Loader, LoadsEngineAndPlayerLibrariesFromTheSystem) {
    TFFmpegLoader& loader = FFLoader();
    ASSERT_TRUE(loader.Load(PlayerLibraries)) << loader.LastErrorMessage();
    EXPECT_TRUE(loader.Loaded(EngineLibraries));
    EXPECT_FALSE(loader.IsLibLoaded(mlAVDevice));
    EXPECT_NE(lav::avcodec_open2, nullptr);
}
