// Runs a real kestrin-dash-server on a free loopback port for the online tests, and a loopback listener
// that takes connections and never answers (a server that hangs).
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace kd::online_test {

/// kestrin-dash-server with --listen 127.0.0.1:0 and a SQLite file in `dbFolder`, and any further options;
/// its output lines are kept. Killed at destruction.
class ServerProcess {
public:
    /// Starts the server and waits (at most 20 s) for its "listening on" line; throws when it does not come.
    explicit ServerProcess(const std::filesystem::path& dbFolder,
                           const std::vector<std::string>& moreOptions = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return _port; }
    /// "http://127.0.0.1:PORT".
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port); }
    /// Waits at most 20 s for an output line containing `text`; returns whether one came.
    bool waitForLine(const std::string& text);

private:
    void readOutput();

    pid_t _pid = -1;
    int _stdout = -1;
    int _port = 0;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _lines;
    bool _ended = false;
    std::thread _reader;
};

/// A loopback socket that lets connections in (the kernel completes them) and never reads or answers.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port); }

private:
    int _socket = -1;
    int _port = 0;
};

/// A loopback port that nothing listens on (bound and closed again).
int ClosedLoopbackPort();

} // namespace kd::online_test
