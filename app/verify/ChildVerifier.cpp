/*
 * Runs the re-simulation of a replay in a separate process and holds both ends of that exchange.
 * The server's side spawns the program with its limits as arguments, writes the replay to its
 * standard input, closes that pipe to mark the end, collects the reply until end of file or a
 * deadline, and reaps the child. The child's side caps its own memory, reads the replay, simulates
 * it and answers with a score or a reason. Both sides must agree on the option names and on the
 * reply words "score" and "refused"; the exit code is not looked at.
 */
#include "app/verify/ChildVerifier.h"

#include "app/verify/ReplayVerifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace kd::app {
namespace {

using backend::ReplayRefused;

// Owns both descriptors of a pipe, the read end at index 0 and the write end at 1, so a throw in
// scoreInChild leaks neither.
struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() {
        // Several workers may spawn children at once. Without close-on-exec, another child could
        // inherit a write end of this pipe and hold back the end of file its reader waits for.
        if (pipe2(ends, O_CLOEXEC) != 0) throw ReplayRefused("cannot make a pipe for the re-simulation");
    }
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
    // The -1 makes a second call harmless: the destructor must not close a number the system has
    // since given to another file.
    void closeEnd(int end) {
        if (ends[end] >= 0) close(ends[end]);
        ends[end] = -1;
    }
};

// Writes all of `text` to `fd`; false when the child went away first.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // A pipe may take only part of the text, so each round goes on from the bytes already
        // written.
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::int64_t scoreInChild(const std::string& program, const std::string& replayText,
                          const ChildLimits& limits) {
    Pipe input, output;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lose close-on-exec and survive into the program, while the original
    // pipe ends close there.
    posix_spawn_file_actions_adddup2(&actions, input.ends[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.ends[1], STDOUT_FILENO);
    std::vector<std::string> args{program,
                                  "--max-frames",
                                  std::to_string(limits.maxFrames),
                                  "--max-seconds",
                                  std::to_string(limits.maxSeconds),
                                  "--max-memory-bytes",
                                  std::to_string(limits.maxMemoryBytes)};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn; the
    // list ends with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    // posix_spawn returns the error number itself, so the message is built from that and not from
    // errno.
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw ReplayRefused("cannot start the re-simulation program " + program + ": " +
                            std::strerror(spawned));
    // The parent drops its copies of the child's ends. If it kept the output's write end, the read
    // below would never see end of file.
    input.closeEnd(0);
    output.closeEnd(1);

    // A write to a child that died must not raise SIGPIPE in the server; the server ignores it already,
    // and a short replay fits the pipe's buffer anyway.
    writeAll(input.ends[1], replayText);
    // The child reads its input to the end, so it starts simulating only once this end is closed.
    input.closeEnd(1);

    std::string reply;
    // The parent allows 5 s beyond the child's own limit: with maxSeconds 60 it waits 65 s, which
    // leaves a child that stops itself time to send its own refusal.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(limits.maxSeconds + 5.0));
    bool late = false;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            late = true;
            break;
        }
        pollfd wait{output.ends[0], POLLIN, 0};
        // Waits at most a second at a time, which also keeps the value within an int; the loop
        // then checks the deadline again.
        const int ready = poll(&wait, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[512];
        const ssize_t n = read(output.ends[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
        if (reply.size() > 64 * 1024) break;
    }
    if (late) kill(child, SIGKILL);
    int status = 0;
    // Reaps the child so that no zombie stays behind; a wait interrupted by a signal is repeated.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (late) throw ReplayRefused("the re-simulation took longer than its time limit");
    std::istringstream lines(reply);
    std::string word;
    lines >> word;
    if (word == "score") {
        std::int64_t score = 0;
        // A "score" without a readable number falls through to the errors at the end.
        if (lines >> score) return score;
    }
    if (word == "refused") {
        std::string reason;
        std::getline(lines, reason);
        // Reading the word stops before the space, so "refused too long" leaves " too long" and
        // the first character is dropped.
        throw ReplayRefused(reason.empty() ? "the replay was refused" : reason.substr(1));
    }
    if (WIFSIGNALED(status))
        throw ReplayRefused("the re-simulation died of signal " + std::to_string(WTERMSIG(status)) +
                            " (memory cap or crash)");
    throw ReplayRefused("the re-simulation gave no score");
}

// Looks up this program's own file through /proc and returns early, with the settings untouched,
// unless an executable kestrin-dash-verify lies in the same folder.
void useVerifyChildren(ReplayVerifierSettings& settings) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return;
    const std::filesystem::path program = self.parent_path() / "kestrin-dash-verify";
    if (access(program.c_str(), X_OK) != 0) return;
    settings.childProgram = program.string();
    // hardware_concurrency may return 0 and one core halves to 0, hence the minimum of 1; 8 cores
    // give 4 workers.
    settings.workers = std::max(1u, std::thread::hardware_concurrency() / 2);
#if defined(__SANITIZE_ADDRESS__)
    settings.maxMemoryBytes = 0; // AddressSanitizer reserves far more address space than it uses
#else
    settings.maxMemoryBytes = std::size_t{2} << 30;
#endif
}

int runVerifyChild(int argc, char** argv) {
    ReplayVerifierSettings settings;
    std::size_t memory = 0;
    try {
        for (int i = 1; i + 1 < argc; i += 2) {
            const std::string name = argv[i];
            const std::string value = argv[i + 1];
            if (name == "--max-frames")
                settings.maxFrames = std::stoll(value);
            else if (name == "--max-seconds")
                settings.maxSeconds = std::stod(value);
            else if (name == "--max-memory-bytes")
                memory = static_cast<std::size_t>(std::stoull(value));
            else
                throw std::invalid_argument("unknown option " + name);
        }
    } catch (const std::exception& e) {
        // Goes to standard output, since the parent takes the reason from there.
        std::cout << "refused the re-simulation program was started wrongly: " << e.what() << std::endl;
        return 2;
    }
    if (memory > 0) {
        // Set before the replay is read, so that the text and all of the simulation count towards
        // the cap.
        const rlimit cap{memory, memory};
        setrlimit(RLIMIT_AS, &cap);
    }
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    try {
        const ReplayVerifier verifier(settings);
        std::cout << "score " << verifier.simulate(text) << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::string reason = e.what();
        // The parent reads the reason up to the first line break, so a message of several lines is
        // joined into one.
        for (char& c : reason)
            if (c == '\n' || c == '\r') c = ' ';
        std::cout << "refused " << reason << std::endl;
        return 3;
    }
}

} // namespace kd::app
