/*
 * Runs a child by fork and execve with the parent's environment plus overrides, with stdout and
 * stderr piped back. The parent reads both pipes through poll until each reaches end of file.
 * Meanwhile it kills the child once the deadline passes, and sends interruptSignal once when
 * interruptWhen accepts the output read so far. It then reaps the child and maps its status into
 * exitCode.
 */
#include "Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace kx::test {
namespace {

// The parent's environment with the options' variables set, ready for execve.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string line = *entry;
        const std::string name = line.substr(0, line.find('='));
        // Overridden names are dropped here and appended below, so each variable appears only
        // once.
        if (!overrides.count(name))
            env.push_back(line);
    }
    for (const auto& [name, value] : overrides)
        env.push_back(name + "=" + value);
    return env;
}

// The pointers point into the strings' own buffers, so texts must stay alive and unresized until
// execve; the trailing null ends the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    // A copy, because Pointers needs strings it can write through.
    std::vector<std::string> args = argv;
    std::vector<std::string> env = ChildEnvironment(options.env);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    int out[2], err[2];
    // O_CLOEXEC keeps the pipe ends from leaking into the program; dup2's copies lack the flag, so
    // only stdout and stderr stay open.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (!options.workingDir.empty() && chdir(options.workingDir.c_str()) != 0)
            _exit(126);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    // The parent must drop its write ends, or read would never see end of file when the child
    // exits.
    close(out[1]);
    close(err[1]);
    ProcessResult result;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
    bool interrupted = false, killed = false;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (std::chrono::steady_clock::now() > deadline && !killed) {
            kill(pid, SIGKILL);
            killed = true;
        }
        // The 100 ms limit lets the deadline and interruptWhen be checked even while the child is
        // silent.
        if (poll(fds, 2, 100) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
            // End of file or a read error closes that pipe; poll skips a negative fd.
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
        }
        if (!interrupted && options.interruptWhen && options.interruptWhen(result.out)) {
            kill(pid, options.interruptSignal);
            interrupted = true;
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A killed child reports -1 whatever its status; a signal gives 128 + number, so SIGINT gives
    // 130.
    if (killed)
        result.exitCode = -1;
    else if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    return result;
}

} // namespace kx::test
