// Child-process handling for the end-to-end tests (fork, exec and pipes).
#include "ServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace kd::test {

namespace {

// The longest a single readLine() or waitForLine() blocks. waitForPort() calls readLine() once per
// line, so its total wait can be longer.
constexpr auto HangGuard = std::chrono::seconds(20);

} // namespace

// Starts the child, learns over a third pipe whether exec worked, and only then starts the two
// reader threads. The destructor does not run for a constructor that throws, so a failed exec is
// reaped and its pipes are closed right here.
ServerProcess::ServerProcess(const std::string& program, const std::vector<std::string>& arguments) {
    int out[2];
    int err[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until exec.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Reports a failed exec to the parent: the write end closes on a successful exec.
    int exec[2];
    if (pipe2(exec, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    _pid = fork();
    if (_pid < 0) throw std::runtime_error("fork failed");
    if (_pid == 0) {
        // The server dies with the test, even when the test crashes.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        close(err[0]);
        close(err[1]);
        close(exec[0]);
        execv(program.c_str(), argv.data());
        // Reached only when execv() has returned, that is, failed. _exit() then leaves without
        // running the exit handlers and flushing the stdio buffers copied from the test process.
        const char failed = 1;
        [[maybe_unused]] const ssize_t ignored = write(exec[1], &failed, 1);
        _exit(127);
    }
    // The parent gives up its copies of the write ends. While it held them, the reads on these
    // pipes would never see the end of the output, and the read on the exec pipe would block after
    // a successful start.
    close(out[1]);
    close(err[1]);
    close(exec[1]);
    _stdout = out[0];
    _stderr = err[0];
    char failed = 0;
    // Blocks until the child has either run exec, which closes the last write end and gives 0, or
    // sent its failure byte, which gives 1.
    const ssize_t got = read(exec[0], &failed, 1);
    close(exec[0]);
    if (got > 0) {
        waitpid(_pid, nullptr, 0);
        _exited = true;
        close(_stdout);
        close(_stderr);
        throw std::runtime_error("cannot start " + program);
    }
    _reader = std::thread([this] { readOutput(); });
    // Drained as it comes, so that a talkative server never blocks on a full pipe.
    _errorReader = std::thread([this] {
        char chunk[4096];
        ssize_t count = 0;
        while ((count = read(_stderr, chunk, sizeof chunk)) > 0)
            _errors.append(chunk, static_cast<std::size_t>(count));
    });
}

// The order matters: killing the child ends its output, which lets both threads leave their loops,
// and the descriptors are closed only when no thread reads them any more. A child already reaped
// by wait() is not signalled again.
ServerProcess::~ServerProcess() {
    if (!_exited) {
        kill(_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
    }
    if (_reader.joinable()) _reader.join(); // the pipes end with the process
    if (_errorReader.joinable()) _errorReader.join();
    close(_stdout);
    close(_stderr);
}

std::string ServerProcess::readLine() {
    std::unique_lock lock(_mutex);
    if (!_changed.wait_for(lock, HangGuard, [&] { return _read < _lines.size() || _ended; })) return {};
    // Lines still queued are handed out even after the output has ended; "" comes only when none
    // is left or the wait timed out.
    if (_read < _lines.size()) return _lines[_read++];
    return {};
}

int ServerProcess::waitForPort() {
    const std::string prefix = "listening on ";
    while (true) {
        const std::string line = readLine();
        if (line.empty()) return 0;
        if (line.rfind(prefix, 0) != 0) continue;
        const std::size_t colon = line.rfind(':');
        _port = std::stoi(line.substr(colon + 1));
        return _port;
    }
}

bool ServerProcess::waitForLine(const std::string& text) {
    std::unique_lock lock(_mutex);
    // Kept across wake-ups, so each line is searched once per call. _read is left alone, so
    // readLine() still returns the lines looked at here.
    std::size_t looked = 0;
    bool found = false;
    _changed.wait_for(lock, HangGuard, [&] {
        for (; looked < _lines.size() && !found; ++looked)
            found = _lines[looked].find(text) != std::string::npos;
        return found || _ended;
    });
    return found;
}

void ServerProcess::signal(int number) {
    kill(_pid, number);
}

// Reaps the child and marks it as exited, which keeps the destructor from killing and waiting
// again. A child ended by SIGTERM (15) gives 143.
int ServerProcess::wait() {
    int status = 0;
    waitpid(_pid, &status, 0);
    _exited = true;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

std::string ServerProcess::readStderr() {
    // _errors has no lock: joining its only writer is what makes reading it here sound.
    if (_errorReader.joinable()) _errorReader.join();
    return _errors;
}

void ServerProcess::readOutput() {
    std::string pending;
    char chunk[4096];
    while (true) {
        const ssize_t got = read(_stdout, chunk, sizeof chunk);
        if (got <= 0) break;
        pending.append(chunk, static_cast<std::size_t>(got));
        std::size_t newline;
        // One read can bring several lines or part of one. After "ab\ncd" the line "ab" is stored,
        // and "cd" stays in pending until its newline arrives.
        while ((newline = pending.find('\n')) != std::string::npos) {
            std::lock_guard lock(_mutex);
            _lines.push_back(pending.substr(0, newline));
            pending.erase(0, newline + 1);
            _changed.notify_all();
        }
    }
    std::lock_guard lock(_mutex);
    // A last line without a newline still counts. _ended is set under the same lock, so a waiter
    // that sees it also sees that line.
    if (!pending.empty()) _lines.push_back(pending);
    _ended = true;
    _changed.notify_all();
}

// The lambda builds the arguments before the base class starts the process. Port 0 lets the system
// choose a free port, which waitForPort() then reads from the output. If the body throws, the base
// is already complete, so its destructor stops the server.
LoopbackServer::LoopbackServer(const std::string& program, const std::filesystem::path& dbFolder,
                               const std::vector<std::string>& moreOptions)
    : ServerProcess(program, [&] {
          std::vector<std::string> args{"--listen", "127.0.0.1:0", "--db",
                                        "sqlite:" + (dbFolder / "server.db").string()};
          args.insert(args.end(), moreOptions.begin(), moreOptions.end());
          return args;
      }()) {
    if (waitForPort() == 0) throw std::runtime_error(program + " did not start listening");
}

} // namespace kd::test
