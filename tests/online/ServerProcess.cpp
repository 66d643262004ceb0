/*
 * Starts a child server process for a test and collects its standard output, and also hands out
 * loopback sockets that never answer or are already closed. The constructor forks the server with
 * its stdout on a pipe, and a reader thread splits that pipe into lines. Those lines and the end
 * flag are shared under one mutex, and a condition variable wakes whoever waits for a given text.
 * The port is known only once the server has printed it, so construction blocks on that line.
 */
#include "ServerProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace kd::online_test {

namespace {

// A socket bound to 127.0.0.1 on a port the system picks; returns the socket and sets `port`.
int boundLoopbackSocket(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose, so the real number has to be read back with getsockname after
    // the bind.
    address.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        throw std::runtime_error("bind failed");
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

ServerProcess::ServerProcess(const std::filesystem::path& dbFolder,
                             const std::vector<std::string>& moreOptions) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> args{KD_SERVER_PATH, "--listen", "127.0.0.1:0", "--db",
                                  "sqlite:" + (dbFolder / "server.db").string()};
    args.insert(args.end(), moreOptions.begin(), moreOptions.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // execv needs a null-terminated array; the pointers lead into the strings of `args`, which
    // must not change from here on.
    argv.push_back(nullptr);
    _pid = fork();
    if (_pid < 0) throw std::runtime_error("fork failed");
    if (_pid == 0) {
        // The server dies with the test, even when the test crashes.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execv(KD_SERVER_PATH, argv.data());
        _exit(127);
    }
    // The parent must drop its write end, or the reader would never see the end of the pipe and
    // the destructor's join would hang.
    close(out[1]);
    _stdout = out[0];
    _reader = std::thread([this] { readOutput(); });
    if (!waitForLine("listening on "))
        throw std::runtime_error("kestrin-dash-server did not start listening");
    std::lock_guard lock(_mutex);
    for (const auto& line : _lines) {
        const auto at = line.find("listening on ");
        if (at == std::string::npos) continue;
        const auto colon = line.find(':', at);
        _port = std::stoi(line.substr(colon + 1));
    }
}

ServerProcess::~ServerProcess() {
    kill(_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
    _reader.join(); // the pipe ends with the process
    close(_stdout);
}

bool ServerProcess::waitForLine(const std::string& text) {
    std::unique_lock lock(_mutex);
    bool found = false;
    // Lines that came earlier count too, and the end of the output stops the wait early.
    _changed.wait_for(lock, std::chrono::seconds(20), [&] {
        for (const auto& line : _lines)
            found = found || line.find(text) != std::string::npos;
        return found || _ended;
    });
    return found;
}

void ServerProcess::readOutput() {
    std::string pending;
    char chunk[4096];
    while (true) {
        const ssize_t got = read(_stdout, chunk, sizeof chunk);
        if (got <= 0) break;
        pending.append(chunk, static_cast<std::size_t>(got));
        std::size_t newline;
        // A read may end mid-line: "a\nb" stores "a" and keeps "b" until its newline arrives.
        while ((newline = pending.find('\n')) != std::string::npos) {
            std::lock_guard lock(_mutex);
            _lines.push_back(pending.substr(0, newline));
            pending.erase(0, newline + 1);
            _changed.notify_all();
        }
    }
    std::lock_guard lock(_mutex);
    _ended = true;
    _changed.notify_all();
}

SilentListener::SilentListener() {
    _socket = boundLoopbackSocket(_port);
    if (listen(_socket, 16) != 0) {
        // A throwing constructor skips the destructor, so the socket is closed here.
        close(_socket);
        throw std::runtime_error("listen failed");
    }
}

SilentListener::~SilentListener() {
    close(_socket);
}

int ClosedLoopbackPort() {
    int port = 0;
    // The socket was bound but never put into listening, so connections to the port are refused.
    close(boundLoopbackSocket(port));
    return port;
}

} // namespace kd::online_test
