/*
 * Runs a server program through posix_spawn with its standard output going to a log file, and
 * learns the port by polling that log. The constructor and restart() both go through start(),
 * which blocks until a port is read or throws. stop() signals the child, waits for its end and
 * sets _pid to -1, the mark for "no child" that restart() and running() test.
 */
#include "ServerChild.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kd::bench {

ServerChild::ServerChild(std::string program, std::vector<std::string> arguments, std::string logPath,
                         ServerChildOptions options)
    : _program(std::move(program)), _arguments(std::move(arguments)), _logPath(std::move(logPath)),
      _options(options) {
    start();
}

ServerChild::~ServerChild() {
    stop(_options.killAtExit ? SIGKILL : SIGTERM);
}

void ServerChild::restart(std::vector<std::string> arguments) {
    if (_pid > 0) throw std::logic_error("restart of a server that still runs");
    _arguments = std::move(arguments);
    start();
}

void ServerChild::start() {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, _logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // File actions run in the order added, so standard output already points at the log when
    // standard error is made a copy of it.
    if (_options.errorsToLog) posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> strings{_program};
    strings.insert(strings.end(), _arguments.begin(), _arguments.end());
    std::vector<char*> argv;
    // The pointers lead into `strings`, so they are taken only once it is complete: a later
    // insertion could move the texts.
    for (auto& text : strings)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const int failed = posix_spawn(&_pid, _program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        _pid = -1;
        throw std::runtime_error("cannot start " + _program);
    }
    // Clears the port of an earlier start, which would otherwise end the wait below at once after
    // a restart.
    _port = 0;
    const auto deadline = std::chrono::steady_clock::now() + _options.startLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream log(_logPath);
        for (std::string line; std::getline(log, line);)
            if (line.rfind("listening on ", 0) == 0) _port = std::stoi(line.substr(line.rfind(':') + 1));
        if (_port != 0) return;
        if (waitpid(_pid, nullptr, WNOHANG) == _pid) {
            // waitpid has reaped the child, so its number may be reused and must not be signalled
            // by a later stop().
            _pid = -1;
            throw std::runtime_error(_program + " exited before listening (see " + _logPath + ")");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error(_program + " did not report its port (see " + _logPath + ")");
}

int ServerChild::stop(int signal) {
    if (_pid <= 0) return -1;
    kill(_pid, signal);
    int status = 0;
    waitpid(_pid, &status, 0);
    _pid = -1;
    // A child ended by SIGKILL (9) gives 137, as a shell reports it.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

bool ServerChild::running() const {
    return _pid > 0 && kill(_pid, 0) == 0;
}

bool ServerChild::logHas(const std::string& text) const {
    std::ifstream log(_logPath);
    for (std::string line; std::getline(log, line);)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

} // namespace kd::bench
