// Runs a real server program (kestrin-dash-server) as a child process for the end-to-end tests and reads what
// it prints.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace kd::test {

/// A child process whose stdout lines are kept as they come and whose stderr is collected. It dies with the
/// test, even when the test crashes, and is killed (SIGKILL) if still running at destruction.
class ServerProcess {
public:
    /// Starts `program` with `arguments`; throws std::runtime_error if it cannot be started.
    ServerProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    /// The next stdout line not yet read, or "" at end of output; gives up (returns "") after 20 s as a
    /// hang guard.
    std::string readLine();
    /// Reads stdout lines until one starts with "listening on HOST:"; returns its port (also kept for
    /// port() and url()), or 0 at end of output.
    int waitForPort();
    /// Waits at most 20 s until some stdout line (read or not) contains `text`; returns whether one did.
    bool waitForLine(const std::string& text);
    /// The port of the "listening on" line, once waitForPort() has read it.
    int port() const { return _port; }
    /// "http://127.0.0.1:PORT".
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port); }
    /// Sends `signal`.
    void signal(int signal);
    /// Waits for the exit and returns the exit status (128 + signal when killed by one).
    int wait();
    /// Everything the process wrote to stderr (waits for the end of its stderr: call it after it exited).
    std::string readStderr();

private:
    void readOutput();

    pid_t _pid = -1;
    int _stdout = -1;
    int _stderr = -1;
    int _port = 0;
    bool _exited = false;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _lines;
    std::size_t _read = 0; // lines handed out by readLine()
    bool _ended = false;
    std::thread _reader;
    std::string _errors; // written by _errorReader until the end of stderr
    std::thread _errorReader;
};

/// kestrin-dash-server (`program`) listening on a free loopback port with a SQLite file in `dbFolder` and
/// any further options; throws when it does not start listening.
class LoopbackServer : public ServerProcess {
public:
    LoopbackServer(const std::string& program, const std::filesystem::path& dbFolder,
                   const std::vector<std::string>& moreOptions = {});
};

} // namespace kd::test
