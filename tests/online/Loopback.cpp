#include "Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    address.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        throw std::runtime_error("bind failed");
    }
    socklen_t length = sizeof address;
    // Bind leaves the address it was given unchanged, so the port picked for 0 has to be asked
    // for.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

SilentListener::SilentListener() {
    _socket = boundLoopbackSocket(_port);
    if (listen(_socket, 16) != 0) {
        close(_socket);
        throw std::runtime_error("listen failed");
    }
}

SilentListener::~SilentListener() {
    close(_socket);
}

int ClosedLoopbackPort() {
    int port = 0;
    // The number is free again from here on, so the system may hand it to another socket later.
    close(boundLoopbackSocket(port));
    return port;
}

} // namespace kd::online_test
