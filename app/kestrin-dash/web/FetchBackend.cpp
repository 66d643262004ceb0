#include "app/kestrin-dash/web/FetchBackend.h"

#include <emscripten.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace kd::app {

namespace {

// Requests in flight by id, with the backend that started them; a backend that goes drops its own.
std::map<int, FetchBackend*>& owners() {
    static std::map<int, FetchBackend*> open;
    return open;
}
int nextId = 1;

// clang-format off
EM_JS(void, kdWebFetch, (int id, const char* method, const char* url, const char* query, const char* token,
                         const char* body, int timeoutMs), {
    const params = JSON.parse(UTF8ToString(query));
    const search = Object.keys(params).map((k) => encodeURIComponent(k) + "=" + encodeURIComponent(params[k])).join("&");
    const headers = {};
    const bearer = UTF8ToString(token);
    if (bearer) headers["Authorization"] = "Bearer " + bearer;
    const verb = UTF8ToString(method);
    const init = { method: verb, headers: headers, cache: "no-store" };
    if (verb !== "GET") { init.body = UTF8ToString(body); headers["Content-Type"] = "application/json"; }
    const controller = typeof AbortController !== "undefined" ? new AbortController() : null;
    if (controller) init.signal = controller.signal;
    const timer = setTimeout(() => { if (controller) controller.abort(); }, timeoutMs);
    const done = (status, text, failure) => {
        clearTimeout(timer);
        const bytes = lengthBytesUTF8(text);
        const textPtr = _malloc(bytes + 1);
        stringToUTF8(text, textPtr, bytes + 1);
        const failurePtr = failure === null ? 0 : stringToNewUTF8(failure);
        _kdWebFetchDone(id, status, textPtr, bytes, failurePtr);
        _free(textPtr);
        if (failurePtr) _free(failurePtr);
    };
    fetch(UTF8ToString(url) + (search ? "?" + search : ""), init)
        .then((reply) => reply.text().then((text) => done(reply.status, text, null)))
        .catch((e) => done(0, "", String(e && e.name === "AbortError" ? "no reply within the time-out" : e)));
});
// clang-format on

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void kdWebFetchDone(int id, int status, const char* body, int length,
                                                    const char* failure) {
    FetchBackend::finish(id, status, body, length, failure);
}

FetchBackend::FetchBackend(HttpBackendSettings settings) : _settings(std::move(settings)) {
    const std::string& url = _settings.url;
    const std::size_t schemeEnd = url.find("://");
    const std::string scheme = schemeEnd == std::string::npos ? "" : url.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https")
        throw std::invalid_argument("backend URL '" + url + "': needs http:// or https://");
    const std::string rest = url.substr(schemeEnd + 3);
    if (rest.empty() || rest.front() == '/')
        throw std::invalid_argument("backend URL '" + url + "': names no host");
    if (rest.find_first_of("@?#") != std::string::npos)
        throw std::invalid_argument("backend URL '" + url + "': must not hold a user, a query or a fragment");
    if (!(_settings.timeoutSeconds > 0.0)) throw std::invalid_argument("backend time-out must be positive");
    _base = url;
    while (!_base.empty() && _base.back() == '/')
        _base.pop_back();
}

FetchBackend::~FetchBackend() {
    for (const auto& [id, done] : _open)
        owners().erase(id);
}

void FetchBackend::start(BackendRequest request, Completion done) {
    const int id = nextId++;
    _open.emplace(id, std::move(done));
    owners().emplace(id, this);
    nlohmann::json query = nlohmann::json::object();
    for (const auto& [key, value] : request.query)
        query[key] = value;
    kdWebFetch(id, request.method.c_str(), (_base + request.path).c_str(), query.dump().c_str(),
               request.bearerToken ? request.bearerToken->c_str() : "", request.body.c_str(),
               static_cast<int>(_settings.timeoutSeconds * 1000.0));
}

void FetchBackend::finish(int id, int status, const char* body, int length, const char* failure) {
    const auto owner = owners().find(id);
    if (owner == owners().end()) return; // its backend is gone
    FetchBackend& backend = *owner->second;
    owners().erase(owner);
    auto open = backend._open.find(id);
    Completion done = std::move(open->second);
    backend._open.erase(open);
    if (failure) {
        done(TransportFailure{"timeout", failure});
    } else {
        done(BackendReply{status, std::string(body, static_cast<std::size_t>(length))});
    }
}

} // namespace kd::app
