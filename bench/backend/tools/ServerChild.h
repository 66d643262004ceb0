// kestrin-dash-server as a child process of a load program or test: its output in a log file, its port read
// from its "listening on HOST:PORT" line.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

namespace kd::bench {

/// How a server child is started and what becomes of it when its owner goes.
struct ServerChildOptions {
    std::chrono::seconds startLimit{30}; ///< how long it may take to listen (a rank index rebuild takes long)
    bool errorsToLog = false;            ///< stderr into the log as well (else it stays the caller's)
    bool killAtExit = false;             ///< SIGKILL at destruction instead of SIGTERM and a clean stop
};

/// One server process; the log file is emptied at each start.
class ServerChild {
public:
    /// Starts `program` with `arguments` and waits for its port; throws std::runtime_error when it cannot
    /// be started, exits first or does not listen within the start limit.
    ServerChild(std::string program, std::vector<std::string> arguments, std::string logPath,
                ServerChildOptions options = {});
    ~ServerChild();
    ServerChild(const ServerChild&) = delete;
    ServerChild& operator=(const ServerChild&) = delete;

    /// Starts the program again with other arguments (after stop()), as start-up does.
    void restart(std::vector<std::string> arguments);
    /// Sends `signal` and waits; returns the exit status (128 + signal when killed by one), -1 when it was
    /// not running.
    int stop(int signal = SIGTERM);
    bool running() const;
    pid_t pid() const { return _pid; }
    int port() const { return _port; }
    const std::string& logPath() const { return _logPath; }
    /// Whether the log holds a line containing `text`.
    bool logHas(const std::string& text) const;

private:
    void start();

    std::string _program;
    std::vector<std::string> _arguments;
    std::string _logPath;
    ServerChildOptions _options;
    pid_t _pid = -1;
    int _port = 0;
};

} // namespace kd::bench
