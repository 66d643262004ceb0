// Child-process handling for the end-to-end tests (POSIX spawn and pipes).
#include "ServerProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

extern char** environ;

namespace kd::backend::test {

ServerProcess::ServerProcess(const std::string& program, const std::vector<std::string>& arguments) {
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : argv_strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    stdout_ = out[0];
    stderr_ = err[0];
    if (rc != 0) throw std::runtime_error("cannot start " + program);
}

ServerProcess::~ServerProcess() {
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(stdout_);
    close(stderr_);
}

std::string ServerProcess::readLine() {
    while (true) {
        const std::size_t newline = buffered_.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffered_.substr(0, newline);
            buffered_.erase(0, newline + 1);
            return line;
        }
        pollfd descriptor{stdout_, POLLIN, 0};
        if (poll(&descriptor, 1, 20'000) <= 0) return {};
        char chunk[4096];
        const ssize_t got = read(stdout_, chunk, sizeof chunk);
        if (got <= 0) return std::exchange(buffered_, {});
        buffered_.append(chunk, static_cast<std::size_t>(got));
    }
}

int ServerProcess::waitForPort() {
    const std::string prefix = "listening on ";
    while (true) {
        const std::string line = readLine();
        if (line.empty()) return 0;
        if (line.rfind(prefix, 0) != 0) continue;
        const std::size_t colon = line.rfind(':');
        return std::stoi(line.substr(colon + 1));
    }
}

void ServerProcess::signal(int number) {
    kill(pid_, number);
}

int ServerProcess::wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

std::string ServerProcess::readStderr() {
    std::string text;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = read(stderr_, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(got));
    return text;
}

} // namespace kd::backend::test
