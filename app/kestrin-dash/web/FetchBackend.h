// The HTTP backend transport of the browser: requests to kestrin-dash-server with the page's fetch, each
// answered within its time-out.
#pragma once

#include "app/kestrin-dash/HttpBackend.h"
#include "engine/services/BackendClient.h"

#include <cstdint>
#include <map>
#include <string>

namespace kd::app {

/// Carries requests with fetch (the page has no sockets and no threads). Completions run on the main
/// thread when the reply arrives; a request with no reply within the time-out is cut and answers
/// {"error": "timeout"}, as does one the network refuses.
class FetchBackend : public BackendTransport {
public:
    /// Checks the URL ("http(s)://HOST[:PORT][/PREFIX]"); throws std::invalid_argument for one it cannot
    /// use. The page reaches only its own origin without CORS, which is how kestrin-dash-server serves it.
    explicit FetchBackend(HttpBackendSettings settings);
    ~FetchBackend() override;
    FetchBackend(const FetchBackend&) = delete;
    FetchBackend& operator=(const FetchBackend&) = delete;

    void start(BackendRequest request, Completion done) override;

    /// Hands a finished fetch to its completion (called from the page's script).
    static void finish(int id, int status, const char* body, int length, const char* failure);

private:
    HttpBackendSettings _settings;
    std::string _base;
    std::map<int, Completion> _open;
};

} // namespace kd::app
