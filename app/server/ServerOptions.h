// Command line of kestrin-dash-server.
#pragma once

#include "backend/verify/ReplayLimits.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kd::server {

/// The server's settings as given on the command line.
struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8787;
    std::string databaseUrl = "sqlite:kestrin.db";
    std::optional<std::string> tlsCertificate;
    std::optional<std::string> tlsKey;
    bool requireReplay = false;                               ///< refuse scores submitted without a replay
    std::int64_t maxReplayFrames = backend::kMaxReplayFrames; ///< longest replay re-simulated
    int maxConnectionsPerAddress = 512;   ///< open connections from one client address (0: no cap)
    double requestTimeoutSeconds = 10;    ///< TLS handshake plus one request's headers and body
    double idleTimeoutSeconds = 5;        ///< keep-alive wait for the next request
    std::optional<std::string> webFolder; ///< serve the game's web site from this folder beside /v1
};

/// The usage text printed by --help.
std::string usageText();

/// What the command line asks for: settings to run with, the usage text, or one error line.
struct ShowUsage {};
struct UsageError {
    std::string message;
};
using ParsedCommandLine = std::variant<ServerOptions, ShowUsage, UsageError>;

/// Parses `--listen HOST:PORT --db URL [--tls-cert F --tls-key F] [--require-replay]
/// [--max-replay-frames N] [--max-connections-per-address N] [--request-timeout S] [--idle-timeout S]`
/// (also `--name=value`) and `--help`.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

} // namespace kd::server
