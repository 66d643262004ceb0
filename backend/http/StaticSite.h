// The game's web site served by kestrin-dash-server beside the API, from the same origin: the files of a
// folder (build-web/site), read once at start, with their precompressed copies and cache lifetimes.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kd::backend {

/// One answer of the site.
struct StaticReply {
    std::string contentType;
    std::string contentEncoding; ///< "br", "gzip" or empty
    std::string cacheControl;
    const std::string* body = nullptr; ///< owned by the site
};

/// The files under a folder, held in memory: only what was there at start can be served, so no request
/// path reaches anything else. A file "NAME.gz" or "NAME.br" beside NAME is its compressed copy, sent with
/// Content-Encoding to clients that accept it. Names carrying a content hash ("page.0123456789ab.js") are
/// cached for a year; the page is never stored; other names (the service worker, the manifest) are
/// revalidated before each use.
class StaticSite {
public:
    /// Reads the folder; throws std::runtime_error when it is missing or holds no index.html.
    explicit StaticSite(const std::filesystem::path& folder);

    /// The file for a request path ("/" is "/index.html") and the request's Accept-Encoding, or nothing.
    std::optional<StaticReply> find(std::string_view path, std::string_view acceptEncoding) const;
    /// The MIME type served for a file name.
    static std::string contentTypeOf(std::string_view name);
    /// The Cache-Control value for a request path ("/" is the page).
    static std::string cacheControlOf(std::string_view path);
    /// Whether a file name carries a content hash (12 hexadecimal digits between dots).
    static bool isHashedName(std::string_view name);
    std::size_t fileCount() const { return _files.size(); }

private:
    struct File {
        std::string body;
        std::optional<std::string> gzip;
        std::optional<std::string> brotli;
    };
    std::map<std::string, File, std::less<>> _files; // by request path
};

/// Whether an Accept-Encoding header value accepts `coding` ("gzip", "br"), honouring q=0.
bool acceptsEncoding(std::string_view acceptEncoding, std::string_view coding);

} // namespace kd::backend
