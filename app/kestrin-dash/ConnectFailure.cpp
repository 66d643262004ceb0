#include "app/kestrin-dash/ConnectFailure.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace kd::app {

namespace {

// The outcome of one non-blocking connect: 0 when it got through, else the errno it failed with.
int tryConnect(const addrinfo& address, std::chrono::milliseconds budget) {
    const int fd =
        socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) return errno;
    int error = 0;
    if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd ready{fd, POLLOUT, 0};
            const int polled = poll(&ready, 1, static_cast<int>(budget.count()));
            if (polled == 0) {
                error = ETIMEDOUT;
            } else if (polled < 0) {
                error = errno;
            } else {
                socklen_t length = sizeof error;
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            }
        }
    }
    close(fd);
    return error;
}

} // namespace

std::string describeConnectFailure(const std::string& host, int port, std::chrono::milliseconds budget) {
    const bool ipv6 = host.find(':') != std::string::npos;
    const std::string where = (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0) return "unknown host '" + host + "' (" + gai_strerror(resolved) + ")";
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
    int reason = 0;
    for (const addrinfo* address = found; address; address = address->ai_next) {
        reason = tryConnect(*address, budget);
        if (reason == 0) return "the connection to " + where + " failed (a second attempt got through)";
    }
    switch (reason) {
    case ECONNREFUSED:
        return "connection refused by " + where;
    case ETIMEDOUT:
        return "time-out connecting to " + where;
    case EHOSTUNREACH:
    case ENETUNREACH:
        return "host unreachable: " + where;
    default:
        return "cannot connect to " + where + " (" + std::strerror(reason) + ")";
    }
}

} // namespace kd::app
