// Run-time loading of the media libraries and SDL.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>

namespace kx {

// The loadable libraries. swresample stands where the C runtime stood.
enum TMediaLibrary {
    mlAVCodec,
    mlAVDevice,
    mlAVFilter,
    mlAVFormat,
    mlAVUtil,
    mlSwScale,
    mlSwResample,
    mlSDL,
};
constexpr int MediaLibraryCount = mlSDL + 1;

// A set of libraries.
class TMediaLibraries {
public:
    constexpr TMediaLibraries() = default;
    constexpr TMediaLibraries(std::initializer_list<TMediaLibrary> members) {
        for (TMediaLibrary m : members)
            bits_ |= 1u << m;
    }
    constexpr bool Contains(TMediaLibrary m) const { return (bits_ >> m) & 1u; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr TMediaLibraries operator+(TMediaLibraries other) const {
        TMediaLibraries out;
        out.bits_ = bits_ | other.bits_;
        return out;
    }

private:
    uint32_t bits_ = 0;
};

inline constexpr TMediaLibraries EngineLibraries{mlAVCodec, mlAVFilter, mlAVFormat,
                                                 mlAVUtil,  mlSwScale,  mlSwResample};
inline constexpr TMediaLibraries PlayerLibraries = EngineLibraries + TMediaLibraries{mlSDL};

struct TLibraryItem {
    TMediaLibrary Id;
    const char* BaseName;                                    // file name without "lib" and ".so"
    int VersionSuffix;                                       // soname version; -1 for none
    void (*Bind)(const std::string& fileName, void* handle); // may throw
    void (*Unbind)();
    // Load of a set only finds and checks the file; RequireLib opens and
    // binds it when it is first needed. For a library that pulls in many
    // dependencies of its own but serves few runs.
    bool OpenOnFirstUse;
};

struct TLibraryStatus {
    TMediaLibrary Id;
    void* Handle = nullptr; // dlopen handle; null when not loaded
    bool Bound = false;     // every name of the library is bound
    bool Located = false;   // found by Load, to be opened by RequireLib
};

// The one loader of the process. Meant for the main thread; loading must not
// overlap with work of other threads. Its own state is locked all the same,
// and RequireLib may be called from any thread.
class TFFmpegLoader {
public:
    TFFmpegLoader();

    void SetLibraryPath(const std::string& directory);
    std::string LibraryPath() const;
    std::string LastErrorMessage() const;
    static std::string LibraryFileName(TMediaLibrary library);

    // Opens and binds one library now.
    bool LoadLib(TMediaLibrary library);
    // Loads every member; a member opened on first use is only located and
    // checked. At the first failure the whole set is unloaded.
    bool Load(TMediaLibraries libraries);
    // Opened and bound: its functions may be called.
    bool IsLibLoaded(TMediaLibrary library) const;
    // Loaded, or located by Load to be opened by RequireLib.
    bool IsLibAvailable(TMediaLibrary library) const;
    // The module handle (null when not loaded), for diagnostics.
    void* LibraryHandle(TMediaLibrary library) const;
    // Every member available: a set that Load loaded.
    bool Loaded(TMediaLibraries libraries) const;
    // Makes a library that Load located usable: opens and binds it on the
    // first call, from any thread. False with the reason in `error` when it
    // cannot be loaded (or was never located); a later call tries again.
    bool RequireLib(TMediaLibrary library, std::string& error);
    void UnloadLib(TMediaLibrary library);
    void Unload(TMediaLibraries libraries);

private:
    bool LoadLibLocked(TMediaLibrary library);
    bool LocateLibLocked(TMediaLibrary library);
    void UnloadLibLocked(TMediaLibrary library);
    std::string LibraryDirectoryLocked(const std::string& fileName) const;
    void* LoadLibraryFromDir(const std::string& directory, const std::string& fileName,
                             std::string& error);

    mutable std::recursive_mutex mutex_; // guards status_, libraryPath_, lastError_
    TLibraryStatus status_[MediaLibraryCount];
    std::string libraryPath_;
    std::string lastError_; // overwritten by each failure, never cleared by a success
};

TFFmpegLoader& FFLoader();

// The folder "LibAV" beside the executable, searched before the system.
std::string LibraryFolder();

// Binds `name` from `handle` into `slot`; throws "Load function %s@%s error: %s" when missing.
void* BindSymbol(const std::string& fileName, void* handle, const char* name, bool optional);
// The same for a data export, with "Load variable %s@%s error: %s".
void* BindVariableSymbol(const std::string& fileName, void* handle, const char* name,
                         bool optional);

template <class F>
void BindFunction(const std::string& fileName, void* handle, const char* name, F& slot,
                  bool optional = false) {
    slot = reinterpret_cast<F>(BindSymbol(fileName, handle, name, optional));
}

template <class V>
void BindVariable(const std::string& fileName, void* handle, const char* name, V*& slot,
                  bool optional = false) {
    slot = static_cast<V*>(BindVariableSymbol(fileName, handle, name, optional));
}

// The process-wide lock around every codec open and close and every
// stream-information read. Never nested.
std::mutex& CodecLock();

// Holds CodecLock for a scope. On the main thread with a dispatcher installed
// it keeps serving main-thread calls while it waits, because a worker that
// holds the lock may itself be waiting for the main thread (a log event).
class CodecLockGuard {
public:
    CodecLockGuard();
    ~CodecLockGuard();
    CodecLockGuard(const CodecLockGuard&) = delete;
    CodecLockGuard& operator=(const CodecLockGuard&) = delete;
};

} // namespace kx
