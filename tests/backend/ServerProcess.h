// Runs the real kestrin-dash-server as a child process and reads what it prints.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace kd::backend::test {

/// A child process with its stdout and stderr on pipes. Killed (SIGKILL) if still running at destruction.
class ServerProcess {
public:
    /// Starts `program` with `arguments`; throws std::runtime_error if it cannot be started.
    ServerProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    /// The next stdout line, or "" at end of output; gives up (returns "") after 20 s as a hang guard.
    std::string readLine();
    /// Reads stdout lines until one starts with "listening on HOST:"; returns its port, or 0 at end of
    /// output.
    int waitForPort();
    /// Sends `signal`.
    void signal(int signal);
    /// Waits for the exit and returns the exit status (128 + signal when killed by one).
    int wait();
    /// Everything the process wrote to stderr (after it exited).
    std::string readStderr();

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    std::string buffered_;
    bool exited_ = false;
};

} // namespace kd::backend::test
