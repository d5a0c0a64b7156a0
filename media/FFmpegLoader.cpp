#include "media/FFmpegLoader.h"

#include <dlfcn.h>
#include <fenv.h>
#include <sys/stat.h>

#include "platform/Exceptions.h"
#include "media/FFmpegApi.h"
#include "media/FFmpegLoaderLocate.h"
#include "media/FFmpegLogger.h"
#include "platform/FileUtils.h"
#include "platform/StrUtils.h"
#include "platform/MainThread.h"

#include <chrono>
#include <thread>
#include <vector>

namespace kx {

namespace bindings {
void BindAVUtil(const std::string&, void*);
void UnbindAVUtil();
void BindAVCodec(const std::string&, void*);
void UnbindAVCodec();
void BindAVDevice(const std::string&, void*);
void UnbindAVDevice();
void BindAVFilter(const std::string&, void*);
void UnbindAVFilter();
void BindAVFormat(const std::string&, void*);
void UnbindAVFormat();
void BindSwScale(const std::string&, void*);
void UnbindSwScale();
void BindSwResample(const std::string&, void*);
void UnbindSwResample();
void BindSDL(const std::string&, void*);
void UnbindSDL();
} // namespace bindings

namespace {

using namespace bindings;

// Sonames follow the major versions of the headers we compiled against.
// The filter library brings about thirty shared objects of its own (speech
// synthesis, linear algebra, Vulkan...), a large part of a short run's start
// and of its memory, while only conversions with a filter chain and the
// player use it: it is opened on first use.
const TLibraryItem kLibraries[MediaLibraryCount] = {
    {mlAVCodec, "avcodec", LIBAVCODEC_VERSION_MAJOR, BindAVCodec, UnbindAVCodec, false},
    {mlAVDevice, "avdevice", LIBAVDEVICE_VERSION_MAJOR, BindAVDevice, UnbindAVDevice, false},
    {mlAVFilter, "avfilter", LIBAVFILTER_VERSION_MAJOR, BindAVFilter, UnbindAVFilter, true},
    {mlAVFormat, "avformat", LIBAVFORMAT_VERSION_MAJOR, BindAVFormat, UnbindAVFormat, false},
    {mlAVUtil, "avutil", LIBAVUTIL_VERSION_MAJOR, BindAVUtil, UnbindAVUtil, false},
    {mlSwScale, "swscale", LIBSWSCALE_VERSION_MAJOR, BindSwScale, UnbindSwScale, false},
    {mlSwResample, "swresample", LIBSWRESAMPLE_VERSION_MAJOR, BindSwResample, UnbindSwResample,
     false},
    {mlSDL, "SDL2-2.0", 0, BindSDL, UnbindSDL, false},
};

// Dependencies before their users: a library's own dependencies are resolved
// by soname, so they must already be in the process when it loads.
const TMediaLibrary kLoadOrder[MediaLibraryCount] = {
    mlAVUtil, mlSwResample, mlSwScale, mlAVCodec, mlAVFormat, mlAVFilter, mlAVDevice, mlSDL,
};

std::string DlErrorText() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown error";
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// All floating-point exceptions stay masked while the program runs (the
// libraries expect it); the state found at start-up is restored at exit.
class FloatingPointState {
public:
    FloatingPointState() {
        fegetenv(&saved_);
        fedisableexcept(FE_ALL_EXCEPT);
    }
    ~FloatingPointState() { fesetenv(&saved_); }

private:
    fenv_t saved_{};
};

FloatingPointState gFloatingPointState;

} // namespace

TFFmpegLoader::TFFmpegLoader() {
    for (int i = 0; i < MediaLibraryCount; ++i)
        status_[i].Id = static_cast<TMediaLibrary>(i);
}

void TFFmpegLoader::SetLibraryPath(const std::string& directory) {
    std::lock_guard lock(mutex_);
    libraryPath_ = directory;
}

std::string TFFmpegLoader::LibraryPath() const {
    std::lock_guard lock(mutex_);
    return libraryPath_;
}

std::string TFFmpegLoader::LastErrorMessage() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::string TFFmpegLoader::LibraryFileName(TMediaLibrary library) {
    const TLibraryItem& item = kLibraries[library];
    std::string name = std::string("lib") + item.BaseName + ".so";
    if (item.VersionSuffix >= 0)
        name += "." + std::to_string(item.VersionSuffix);
    return name;
}

bool TFFmpegLoader::LoadLib(TMediaLibrary library) {
    std::lock_guard lock(mutex_);
    return LoadLibLocked(library);
}

// The folder part of `fileName`, else the library path with its separator.
std::string TFFmpegLoader::LibraryDirectoryLocked(const std::string& fileName) const {
    std::string directory = WideExtractFilePath(fileName);
    if (directory.empty() && !libraryPath_.empty())
        directory = WideIncludeTrailingBackslash(libraryPath_);
    return directory;
}

bool TFFmpegLoader::LoadLibLocked(TMediaLibrary library) {
    TLibraryStatus& status = status_[library];
    const std::string fileName = LibraryFileName(library);
    if (status.Handle == nullptr) {
        const std::string directory = LibraryDirectoryLocked(fileName);
        std::string error;
        void* handle = LoadLibraryFromDir(directory, WideExtractFileName(fileName), error);
        if (handle == nullptr) {
            lastError_ =
                Format("Load library %s error: %s", (directory + fileName).c_str(), error.c_str());
            return false;
        }
        status.Handle = handle;
    }
    if (!status.Bound) {
        try {
            kLibraries[library].Bind(fileName, status.Handle);
            status.Bound = true;
        } catch (const std::exception& e) {
            lastError_ = e.what();
            // Names bound before the failure must not point into a released module.
            kLibraries[library].Unbind();
        }
    }
    if (!status.Bound) {
        UnloadLibLocked(library);
        return false;
    }
    if (library == mlAVUtil)
        Logger().InstallLogCallback();
    return true;
}

void* TFFmpegLoader::LoadLibraryFromDir(const std::string& directory, const std::string& fileName,
                                        std::string& error) {
    const std::string path = directory + fileName;
    // A library in the folder is loaded by its path; otherwise the system's search finds it.
    // Released modules stay mapped (RTLD_NODELETE): memory and callbacks the libraries
    // handed out must stay valid, as they would until the process ends.
    void* handle =
        dlopen(!directory.empty() && IsRegularFile(path) ? path.c_str() : fileName.c_str(),
               RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr)
        error = DlErrorText();
    return handle;
}

// Finds the file that LoadLibLocked would open and checks that it is a
// shared object for this machine. A file the cheap search cannot find is
// left to the system's own search, by loading it now.
bool TFFmpegLoader::LocateLibLocked(TMediaLibrary library) {
    TLibraryStatus& status = status_[library];
    const std::string fileName = LibraryFileName(library);
    const std::string directory = LibraryDirectoryLocked(fileName);
    std::string path = directory + fileName;
    if (directory.empty() || !IsRegularFile(path)) {
        std::vector<std::string> loadedFolders;
        for (const TLibraryStatus& other : status_)
            loadedFolders.push_back(ModuleFolder(other.Handle));
        path = FindLibraryFile(fileName, loadedFolders);
        if (path.empty())
            return LoadLibLocked(library);
    }
    if (const std::string problem = SharedObjectProblem(path); !problem.empty()) {
        lastError_ = Format("Load library %s error: %s: %s", (directory + fileName).c_str(),
                            path.c_str(), problem.c_str());
        return false;
    }
    status.Located = true;
    return true;
}

bool TFFmpegLoader::Load(TMediaLibraries libraries) {
    Assert(!libraries.Empty(), "Load: empty library set");
    std::lock_guard lock(mutex_);
    for (TMediaLibrary library : kLoadOrder) {
        if (!libraries.Contains(library))
            continue;
        const TLibraryStatus& status = status_[library];
        const bool deferred = kLibraries[library].OpenOnFirstUse && !status.Bound;
        if (deferred && status.Located)
            continue;
        if (!(deferred ? LocateLibLocked(library) : LoadLibLocked(library))) {
            for (TMediaLibrary member : kLoadOrder)
                if (libraries.Contains(member))
                    UnloadLibLocked(member);
            return false;
        }
    }
    return true;
}

bool TFFmpegLoader::IsLibLoaded(TMediaLibrary library) const {
    std::lock_guard lock(mutex_);
    return status_[library].Handle != nullptr && status_[library].Bound;
}

bool TFFmpegLoader::IsLibAvailable(TMediaLibrary library) const {
    std::lock_guard lock(mutex_);
    return status_[library].Located ||
           (status_[library].Handle != nullptr && status_[library].Bound);
}

bool TFFmpegLoader::RequireLib(TMediaLibrary library, std::string& error) {
    std::lock_guard lock(mutex_);
    const TLibraryStatus& status = status_[library];
    if (status.Handle != nullptr && status.Bound)
        return true;
    if (!status.Located) {
        error = Format("Load library %s error: not loaded", LibraryFileName(library).c_str());
        return false;
    }
    if (LoadLibLocked(library))
        return true;
    // The rest of the set stays usable, and a later call tries again.
    status_[library].Located = true;
    error = lastError_;
    return false;
}

void* TFFmpegLoader::LibraryHandle(TMediaLibrary library) const {
    std::lock_guard lock(mutex_);
    return status_[library].Handle;
}

bool TFFmpegLoader::Loaded(TMediaLibraries libraries) const {
    Assert(!libraries.Empty(), "Loaded: empty library set");
    for (int i = 0; i < MediaLibraryCount; ++i)
        if (libraries.Contains(static_cast<TMediaLibrary>(i)) &&
            !IsLibAvailable(static_cast<TMediaLibrary>(i)))
            return false;
    return true;
}

void TFFmpegLoader::UnloadLib(TMediaLibrary library) {
    std::lock_guard lock(mutex_);
    UnloadLibLocked(library);
}

void TFFmpegLoader::UnloadLibLocked(TMediaLibrary library) {
    TLibraryStatus& status = status_[library];
    status.Located = false;
    if (status.Bound) {
        kLibraries[library].Unbind();
        status.Bound = false;
    }
    if (status.Handle != nullptr) {
        dlclose(status.Handle);
        status.Handle = nullptr;
    }
}

void TFFmpegLoader::Unload(TMediaLibraries libraries) {
    Assert(!libraries.Empty(), "Unload: empty library set");
    std::lock_guard lock(mutex_);
    // Users before their dependencies.
    for (int i = MediaLibraryCount - 1; i >= 0; --i)
        if (libraries.Contains(kLoadOrder[i]))
            UnloadLibLocked(kLoadOrder[i]);
}

TFFmpegLoader& FFLoader() {
    static TFFmpegLoader loader;
    return loader;
}

std::string LibraryFolder() {
    return AppDirectory() + "LibAV";
}

void* BindSymbol(const std::string& fileName, void* handle, const char* name, bool optional) {
    dlerror();
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr && !optional)
        throw Exception(
            Format("Load function %s@%s error: %s", name, fileName.c_str(), DlErrorText().c_str()));
    return symbol;
}

void* BindVariableSymbol(const std::string& fileName, void* handle, const char* name,
                         bool optional) {
    dlerror();
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr && !optional)
        throw Exception(
            Format("Load variable %s@%s error: %s", name, fileName.c_str(), DlErrorText().c_str()));
    return symbol;
}

std::mutex& CodecLock() {
    static std::mutex lock;
    return lock;
}

CodecLockGuard::CodecLockGuard() {
    if (!(HasMainThreadDispatcher() && IsMainThread())) {
        CodecLock().lock();
        return;
    }
    while (!CodecLock().try_lock()) {
        ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

CodecLockGuard::~CodecLockGuard() {
    CodecLock().unlock();
}

} // namespace kx
