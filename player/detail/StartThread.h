// Starting the player's threads without letting a failure escape: a system
// out of threads (or of memory for their stacks) makes std::thread throw,
// which must end as the player's error, not as the program's end.
#pragma once

#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "media/FFmpegLogger.h"
#include "player/FFPlay.h"

namespace kx::player {

// The player's text for a thread that could not be started.
inline constexpr const char* ThreadStartFailed = "SDL_CreateThread() failed.";

// Starts `thread` running `body(args...)`. When no thread can be had, the
// player's error says so (the system's reason goes to the log) and false
// is returned.
template <class Body, class... Args>
bool StartThread(TCustomPlayer* player, std::thread& thread, Body&& body, Args&&... args) {
    try {
        thread = std::thread(std::forward<Body>(body), std::forward<Args>(args)...);
        return true;
    } catch (const std::system_error& e) {
        player->LogError(ThreadStartFailed, true);
        Log(player, llError, e.what());
        return false;
    }
}

} // namespace kx::player
