/*
 * Checks the loader that finds, opens and binds the versioned shared libraries of the media engine
 * and SDL. FFLoader() returns one loader for the whole process, so tests set its library path and
 * unload sets themselves to start from a known state. A failed Load leaves none of the set's
 * libraries loaded and its bound names null, with the reason in LastErrorMessage. The filter
 * library is only located by Load; RequireLib opens and binds it on first use.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLoader.h"
#include "support/TestEnv.h"

using namespace kx;
using kx::test::TempDir;

namespace {

// These are the libraries a failed or unloaded set must leave unloaded; SDL and the device library
// are not checked here.
const TMediaLibrary kEngineMembers[] = {mlAVCodec, mlAVFilter, mlAVFormat,
                                        mlAVUtil,  mlSwScale,  mlSwResample};

void ExpectNoneLoaded() {
    for (TMediaLibrary lib : kEngineMembers)
        EXPECT_FALSE(FFLoader().IsLibLoaded(lib)) << TFFmpegLoader::LibraryFileName(lib);
}

} // namespace

TEST(Loader, FileNamesAreTheVersionedSonames) {
    // These are the exact file names searched for, each with its major version.
    EXPECT_EQ(TFFmpegLoader::LibraryFileName(mlAVCodec), "libavcodec.so.59");
    EXPECT_EQ(TFFmpegLoader::LibraryFileName(mlAVUtil), "libavutil.so.57");
    EXPECT_EQ(TFFmpegLoader::LibraryFileName(mlSwResample), "libswresample.so.4");
    EXPECT_EQ(TFFmpegLoader::LibraryFileName(mlSDL), "libSDL2-2.0.so.0");
}

TEST(Loader, LoadsEverySetFromTheSystemAndTheSecondLoadLoadsNothing) {
    TFFmpegLoader& loader = FFLoader();
    // An empty path makes the loader search the system's default locations.
    loader.SetLibraryPath("");
    ASSERT_TRUE(loader.Load(PlayerLibraries)) << loader.LastErrorMessage();
    EXPECT_TRUE(loader.Loaded(EngineLibraries));
    EXPECT_FALSE(loader.IsLibLoaded(mlAVDevice)); // in no set, never loaded
    EXPECT_NE(lav::avcodec_open2, nullptr);
    // PlayerLibraries also binds SDL's names, not only the engine's.
    EXPECT_NE(lav::SDL_Init, nullptr);

    // Loading a set again keeps the same handle and bound pointers instead of reopening the
    // libraries.
    void* codecHandle = loader.LibraryHandle(mlAVCodec);
    auto* openSlot = lav::avcodec_open2;
    ASSERT_TRUE(loader.Load(EngineLibraries));
    EXPECT_EQ(loader.LibraryHandle(mlAVCodec), codecHandle);
    EXPECT_EQ(lav::avcodec_open2, openSlot);
}

TEST(Loader, AFileThatIsNoLibraryFailsTheWholeSet) {
    TempDir dir;
    const std::string folder = dir.File("LibAV");
    std::filesystem::create_directory(folder);
    // The file has the right name but is text, so opening it as a shared object fails.
    kx::test::WriteFile(folder + "/libavfilter.so.8", "this is not a shared object");

    TFFmpegLoader& loader = FFLoader();
    loader.Unload(PlayerLibraries); // whatever an earlier test of this process loaded
    loader.SetLibraryPath(folder);
    EXPECT_FALSE(loader.Load(EngineLibraries));
    const std::string prefix = "Load library " + folder + "/libavfilter.so.8 error: ";
    // rfind(prefix, 0) == 0 is a starts-with check. The message names the full path that was
    // tried.
    EXPECT_EQ(loader.LastErrorMessage().rfind(prefix, 0), 0u) << loader.LastErrorMessage();
    EXPECT_GT(loader.LastErrorMessage().size(), prefix.size()); // the system's reason follows
    // Libraries of the set that opened before the failing one are released as well.
    ExpectNoneLoaded(); // also the libraries that had loaded before the failure
    EXPECT_EQ(lav::avcodec_open2, nullptr);
}

TEST(Loader, ALibraryLackingAnExportFailsWithTheExportNamed) {
    TempDir dir;
    const std::string folder = dir.File("LibAV");
    std::filesystem::create_directory(folder);
    // This is a real shared object under the swscale name that lacks sws_get_class. Copied into
    // the folder, it is found before the system's copy.
    std::filesystem::copy_file(FAKE_SWSCALE_PATH, folder + "/libswscale.so.6");

    TFFmpegLoader& loader = FFLoader();
    loader.Unload(PlayerLibraries); // whatever an earlier test of this process loaded
    loader.SetLibraryPath(folder);
    EXPECT_FALSE(loader.Load(EngineLibraries));
    const std::string prefix = "Load function sws_get_class@libswscale.so.6 error: ";
    EXPECT_EQ(loader.LastErrorMessage().rfind(prefix, 0), 0u) << loader.LastErrorMessage();
    ExpectNoneLoaded();
    EXPECT_EQ(lav::swscale_version, nullptr); // the bound part is unbound again

    // The same set loads once the folder no longer shadows the system's library.
    loader.SetLibraryPath(dir.File("empty"));
    EXPECT_TRUE(loader.Load(EngineLibraries)) << loader.LastErrorMessage();
}

TEST(Loader, MissingVariableExportIsReportedAsVariable) {
    TFFmpegLoader& loader = FFLoader();
    ASSERT_TRUE(loader.Load(EngineLibraries));
    int* slot = nullptr;
    try {
        // A missing variable throws an Exception that starts "Load variable name@library error: ".
        // With the extra true argument the same miss throws nothing and leaves the slot null.
        BindVariable("libavutil.so.57", loader.LibraryHandle(mlAVUtil), "kx_no_such_variable",
                     slot);
        FAIL() << "expected an exception";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind(
                      "Load variable kx_no_such_variable@libavutil.so.57 error: ", 0),
                  0u);
    }
    BindVariable("libavutil.so.57", loader.LibraryHandle(mlAVUtil), "kx_no_such_variable", slot,
                 true);
    EXPECT_EQ(slot, nullptr);
}

TEST(Loader, UnloadReleasesTheSetAndUnbindsItsNames) {
    TFFmpegLoader& loader = FFLoader();
    ASSERT_TRUE(loader.Load(EngineLibraries));
    loader.Unload(EngineLibraries);
    ExpectNoneLoaded();
    EXPECT_EQ(lav::av_malloc, nullptr);
    // Loading an empty set of libraries is treated as an assertion failure, not as a load that
    // trivially succeeds.
    EXPECT_THROW(loader.Load(TMediaLibraries{}), EAssertionFailed);
}

// Load only finds and checks the filter library; the first RequireLib opens
// and binds it, once, whichever thread asks first.
TEST(Loader, TheFilterLibraryOpensOnFirstUseFromAnyThread) {
    TFFmpegLoader& loader = FFLoader();
    loader.SetLibraryPath("");
    loader.Unload(EngineLibraries);
    std::string error;
    // Before any Load has located the filter library, RequireLib fails with the reason "not
    // loaded".
    EXPECT_FALSE(loader.RequireLib(mlAVFilter, error)); // no Load has located it
    EXPECT_EQ(error, "Load library libavfilter.so.8 error: not loaded");

    ASSERT_TRUE(loader.Load(EngineLibraries)) << loader.LastErrorMessage();
    EXPECT_TRUE(loader.Loaded(EngineLibraries));
    EXPECT_TRUE(loader.IsLibAvailable(mlAVFilter));
    EXPECT_FALSE(loader.IsLibLoaded(mlAVFilter));
    // After Load the filter library is available but not opened, so its names are still null.
    EXPECT_EQ(lav::avfilter_graph_alloc, nullptr);

    std::atomic<int> usable{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            std::string reason;
            if (loader.RequireLib(mlAVFilter, reason) &&
                (lav::avfilter_version() >> 16) == LIBAVFILTER_VERSION_MAJOR)
                ++usable;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(usable.load(), 4);
    EXPECT_TRUE(loader.IsLibLoaded(mlAVFilter));

    // A later Load of the set keeps the filter library's handle opened by RequireLib.
    void* handle = loader.LibraryHandle(mlAVFilter);
    ASSERT_TRUE(loader.Load(EngineLibraries));
    EXPECT_EQ(loader.LibraryHandle(mlAVFilter), handle);
    loader.Unload(EngineLibraries);
    // Unload forgets the located filter library too, so it is no longer available.
    EXPECT_FALSE(loader.IsLibAvailable(mlAVFilter));
}

// A filter library that is a shared object but not the right one passes Load
// and fails on first use with the missing export named; the rest stays loaded.
TEST(Loader, AFilterLibraryThatCannotBeBoundFailsOnFirstUse) {
    TempDir dir;
    const std::string folder = dir.File("LibAV");
    std::filesystem::create_directory(folder);
    // This is a valid shared object under the filter library's name. Load only locates it, so the
    // set still loads.
    std::filesystem::copy_file(FAKE_SWSCALE_PATH, folder + "/libavfilter.so.8");

    TFFmpegLoader& loader = FFLoader();
    loader.SetLibraryPath(folder);
    loader.Unload(EngineLibraries);
    ASSERT_TRUE(loader.Load(EngineLibraries)) << loader.LastErrorMessage();
    std::string error;
    EXPECT_FALSE(loader.RequireLib(mlAVFilter, error));
    EXPECT_EQ(error.rfind("Load function avfilter_version@libavfilter.so.8 error: ", 0), 0u)
        << error;
    EXPECT_FALSE(loader.IsLibLoaded(mlAVFilter));
    EXPECT_EQ(lav::avfilter_version, nullptr);
    EXPECT_TRUE(loader.IsLibLoaded(mlAVCodec));
    EXPECT_TRUE(loader.Loaded(EngineLibraries));
    // A failed RequireLib is not remembered as loaded, so each call retries and reports the same
    // missing export.
    EXPECT_FALSE(loader.RequireLib(mlAVFilter, error)); // tried again, failing the same way
    EXPECT_EQ(error.rfind("Load function avfilter_version@", 0), 0u) << error;
    loader.Unload(EngineLibraries);
    // Puts the system path back so later tests in this process load the real libraries.
    loader.SetLibraryPath("");
}
