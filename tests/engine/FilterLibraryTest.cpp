// The filter library is opened by the first conversion with a filter chain,
// on whichever thread runs it: conversions without a chain leave it closed,
// and a filter library that cannot be opened fails only the tasks with a chain.
#include <gtest/gtest.h>

#include <filesystem>

#include "media/FFmpegLoader.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"
#include "tests/engine/TranscodeTestSupport.h"

using namespace kx;
using namespace kx::test;

namespace {

class FilterLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LoadLibrariesOrDie();
        dir_ = new TempDir;
        source_ = dir_->File("source.mp4");
        TestMediaSpec spec = H264AacMp4(0.5);
        spec.audioCodec.clear();
        MakeTestMedia(source_, spec); // the generator itself opens the filter library
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Each test starts where Load leaves it: the filter library found, not opened.
    void SetUp() override {
        Reload("");
        ASSERT_FALSE(FFLoader().IsLibLoaded(mlAVFilter));
    }
    void TearDown() override { Reload(""); }

    static void Reload(const std::string& libraryFolder) {
        FFLoader().Unload({mlAVFilter});
        FFLoader().SetLibraryPath(libraryFolder);
        ASSERT_TRUE(FFLoader().Load(EngineLibraries)) << FFLoader().LastErrorMessage();
    }
    static TOutputOptions Options(const char* chain) {
        TOutputOptions options = OutputOptions("vcodec=mpeg4");
        options.VideoFilters = chain;
        return options;
    }
    static Conversion Run(const char* name, const char* chain) {
        return Convert(source_, dir_->File(name), Options(chain));
    }

    static TempDir* dir_;
    static std::string source_;
};

TempDir* FilterLibraryTest::dir_ = nullptr;
std::string FilterLibraryTest::source_;

TEST_F(FilterLibraryTest, OnlyTheFirstConversionWithAChainOpensIt) {
    const Conversion plain = Run("plain.avi", "");
    ASSERT_TRUE(plain.Result.Completed) << plain.SetupError << plain.Result.ErrorMessage;
    EXPECT_FALSE(FFLoader().IsLibLoaded(mlAVFilter));

    const Conversion flipped = Run("flipped.avi", "hflip");
    ASSERT_TRUE(flipped.Result.Completed) << flipped.SetupError << flipped.Result.ErrorMessage;
    EXPECT_TRUE(FFLoader().IsLibLoaded(mlAVFilter));
    EXPECT_GT(StreamOfType(ScanMedia(dir_->File("flipped.avi"), false), "video").packets, 0);
}

// Two tasks with a chain start at once on worker threads; both find the
// library usable.
TEST_F(FilterLibraryTest, TasksOnWorkerThreadsOpenItTogether) {
    TFFmpegVCL engine;
    RunRecorder recorder;
    recorder.Attach(engine);
    for (const char* name : {"a.avi", "b.avi"}) {
        const int index = engine.AddTask(source_);
        ASSERT_GE(index, 0) << engine.LastErrorText();
        const TOutputOptions options = Options("negate");
        ASSERT_TRUE(engine.SetOutputFile(index, dir_->File(name), &options))
            << engine.LastErrorText();
    }
    engine.StartTask(2);
    ASSERT_TRUE(recorder.WaitForFinal());
    for (const TTerminateInfo& end : recorder.Terminations())
        EXPECT_TRUE(end.Task == -1 || end.Completed) << end.ErrorMessage;
    EXPECT_TRUE(FFLoader().IsLibLoaded(mlAVFilter));
}

TEST_F(FilterLibraryTest, ALibraryThatCannotBeBoundFailsOnlyTheTasksWithAChain) {
    const std::string folder = dir_->File("LibAV");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(FAKE_SWSCALE_PATH, folder + "/libavfilter.so.8",
                               std::filesystem::copy_options::overwrite_existing);
    Reload(folder); // a shared object by its header: Load takes it

    const Conversion filtered = Run("filtered.avi", "hflip");
    EXPECT_TRUE(filtered.Result.Failed);
    EXPECT_EQ(
        filtered.Result.ErrorMessage.rfind(
            "Error opening filters: Load function avfilter_version@libavfilter.so.8 error: ", 0),
        0u)
        << filtered.Result.ErrorMessage;
    EXPECT_FALSE(FFLoader().IsLibLoaded(mlAVFilter));
    EXPECT_TRUE(FFLoader().Loaded(EngineLibraries)); // the rest of the set stays usable

    const Conversion plain = Run("plain.avi", "");
    EXPECT_TRUE(plain.Result.Completed) << plain.SetupError << plain.Result.ErrorMessage;
}

} // namespace
