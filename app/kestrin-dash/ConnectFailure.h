// Why a connection to the backend server failed, in words for the log.
#pragma once

#include <chrono>
#include <string>

namespace kd::app {

/// Tries once more to open a TCP connection to `host` (a name or an address, IPv6 without brackets) and
/// `port`, waiting at most `budget`, and says why it fails: "unknown host ...", "connection refused by
/// HOST:PORT", "time-out connecting to HOST:PORT", "host unreachable: HOST:PORT", or the system's reason.
/// Meant for after a failed request, where the HTTP library only reports that the connection failed.
std::string describeConnectFailure(const std::string& host, int port, std::chrono::milliseconds budget);

} // namespace kd::app
