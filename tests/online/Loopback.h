// Loopback addresses for the online tests' unreachable servers: a listener that takes connections and never
// answers (a server that hangs) and a port that nothing listens on.
#pragma once

#include <string>

namespace kd::online_test {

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
