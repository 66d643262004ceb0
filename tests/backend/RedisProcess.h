// A throwaway redis-server for one test, on a Unix socket in a private folder, without persistence.
#pragma once

#include "support/TempFolder.h"

#include <hiredis/hiredis.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kd::backend::test {

/// The redis-server program on PATH, or nothing (the cases that need one are then skipped).
inline std::optional<std::string> findRedisServer() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/usr/sbin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / "redis-server";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

inline constexpr const char* kNoRedis =
    "redis-server is not installed (Debian package redis-server): no Redis for the rank index cases";

/// Starts on construction (waiting until it answers), stops on destruction; can be stopped and started
/// again on the same socket, empty each time, as a Redis restarted without its data.
class RedisProcess {
public:
    explicit RedisProcess(std::string program) : program_(std::move(program)) { start(); }
    ~RedisProcess() { stop(); }
    RedisProcess(const RedisProcess&) = delete;
    RedisProcess& operator=(const RedisProcess&) = delete;

    /// The address the rank index takes.
    std::string url() const { return "unix:" + socket_; }

    void start() {
        if (pid_ > 0) return;
        std::vector<std::string> arguments{program_,
                                           "--port",
                                           "0",
                                           "--unixsocket",
                                           socket_,
                                           "--save",
                                           "",
                                           "--appendonly",
                                           "no",
                                           "--dir",
                                           folder_.path().string(),
                                           "--logfile",
                                           folder_.file("redis.log")};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program_.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + program_);
        }
        // Bounded wait until it accepts connections (a hang guard, not a timing assertion).
        for (int attempt = 0; attempt < 500; ++attempt) {
            if (redisContext* c = redisConnectUnix(socket_.c_str())) {
                const bool up = c->err == 0;
                redisFree(c);
                if (up) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop();
        throw std::runtime_error("redis-server did not start on " + socket_);
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        std::error_code ignored;
        std::filesystem::remove(socket_, ignored);
    }

private:
    std::string program_;
    kd::test::TempFolder folder_{"kd-redis"};
    std::string socket_ = folder_.file("redis.sock");
    pid_t pid_ = -1;
};

} // namespace kd::backend::test
