/*
 * Loads a web site folder into a map in memory and answers lookups from that map alone. The
 * constructor fills it in two passes, plain files first and then their compressed copies, and
 * throws when a file cannot be opened. find() then picks a body by the client's Accept-Encoding
 * and adds the type and cache headers derived from the name. Nothing changes the map after
 * construction, and replies point into it, so a reply must not outlive its site.
 */
#include "backend/http/StaticSite.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace kd::backend {

namespace {

std::string readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream out;
    // For an empty file this inserts nothing and sets the stream's fail bit, but str() still
    // returns the empty string, so empty files load normally.
    out << in.rdbuf();
    return out.str();
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

// Walks the comma-separated items, and the first one that names the coding decides. A "*" item
// gets no special treatment, and an empty header accepts nothing.
bool acceptsEncoding(std::string_view header, std::string_view coding) {
    while (!header.empty()) {
        const std::size_t comma = header.find(',');
        std::string_view item = trim(header.substr(0, comma));
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        const std::size_t semicolon = item.find(';');
        const std::string_view name = trim(item.substr(0, semicolon));
        // Only the header's side is lower-cased below, so `coding` must be passed in lower case.
        if (name.size() != coding.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size(); ++i)
            same = same && std::tolower(static_cast<unsigned char>(name[i])) == coding[i];
        if (!same) continue;
        if (semicolon == std::string_view::npos) return true;
        // "gzip;q=0" refuses it; any other weight accepts it.
        std::string_view parameter = trim(item.substr(semicolon + 1));
        if (!parameter.starts_with("q=")) return true;
        parameter.remove_prefix(2);
        // The weight is not parsed as a number: "0.5" is accepted at its '5', while "0" and
        // "0.000" hold nothing but zeros and dots and are refused.
        for (const char c : parameter)
            if (c != '0' && c != '.') return true;
        return false;
    }
    return false;
}

StaticSite::StaticSite(const std::filesystem::path& folder) {
    std::error_code ec;
    // With an error code these checks return false instead of throwing a filesystem error, so an
    // inaccessible folder ends in the same message as an absent one.
    if (!std::filesystem::is_directory(folder, ec))
        throw std::runtime_error("web site folder '" + folder.string() + "' does not exist");
    if (!std::filesystem::is_regular_file(folder / "index.html", ec))
        throw std::runtime_error("web site folder '" + folder.string() +
                                 "' has no index.html (build it with "
                                 "scripts/build-web.sh)");
    // Directory order is unspecified, so "app.js.gz" may turn up before "app.js"; copies wait here
    // until every plain file is in the map.
    std::vector<std::filesystem::path> compressed;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".")) continue;
        if (endsWith(name, ".gz") || endsWith(name, ".br")) {
            compressed.push_back(entry.path());
            continue;
        }
        // The key has the form of a request path, with forward slashes on every platform:
        // js/app.js under the folder becomes "/js/app.js".
        const std::string path = "/" + std::filesystem::relative(entry.path(), folder).generic_string();
        _files[path].body = readWhole(entry.path());
    }
    for (const auto& file : compressed) {
        std::string path = "/" + std::filesystem::relative(file, folder).generic_string();
        const bool brotli = endsWith(path, ".br");
        // Both suffixes are three characters long, so this turns "/app.js.gz" into the key
        // "/app.js". The copy gets no key of its own and cannot be requested by its full name.
        path.resize(path.size() - 3);
        const auto original = _files.find(path);
        if (original == _files.end()) continue; // a copy of nothing is not served
        (brotli ? original->second.brotli : original->second.gzip) = readWhole(file);
    }
}

std::optional<StaticReply> StaticSite::find(std::string_view path, std::string_view acceptEncoding) const {
    if (path == "/") path = "/index.html";
    const auto found = _files.find(path);
    if (found == _files.end()) return std::nullopt;
    const File& file = found->second;
    const std::string_view name = path.substr(path.rfind('/') + 1);
    StaticReply reply;
    reply.contentType = contentTypeOf(name);
    reply.cacheControl = cacheControlOf(path);
    reply.body = &file.body;
    // Brotli is tried first and wins whenever it is accepted, even if the client gives gzip a
    // higher weight. When neither copy fits, the plain body set above stays and contentEncoding
    // remains empty.
    if (file.brotli && acceptsEncoding(acceptEncoding, "br")) {
        reply.contentEncoding = "br";
        reply.body = &*file.brotli;
    } else if (file.gzip && acceptsEncoding(acceptEncoding, "gzip")) {
        reply.contentEncoding = "gzip";
        reply.body = &*file.gzip;
    }
    return reply;
}

std::string StaticSite::contentTypeOf(std::string_view name) {
    static const std::map<std::string, std::string, std::less<>> types{
        {".html", "text/html; charset=utf-8"},
        {".js", "application/javascript; charset=utf-8"},
        {".mjs", "application/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".json", "application/json; charset=utf-8"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
        {".webmanifest", "application/manifest+json"},
    };
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        // The last dot counts, so "page.0123456789ab.js" is looked up as ".js". The match is
        // case-sensitive: ".JS" falls through to the generic type.
        const auto type = types.find(name.substr(dot));
        if (type != types.end()) return type->second;
    }
    return "application/octet-stream";
}

std::string StaticSite::cacheControlOf(std::string_view path) {
    const std::string_view name = path.substr(path.rfind('/') + 1);
    // A year of caching relies on the name changing with the content; a file replaced under the
    // same hashed name would not reach browsers that already hold it.
    if (isHashedName(name)) return "public, max-age=31536000, immutable";
    // The page names every other file of its version; the offline copy in the browser is the service
    // worker's, so the browser's own cache keeps none.
    if (path == "/" || path == "/index.html") return "no-store";
    // The service worker and the manifest keep their names from version to version: cached, but checked
    // with the server before each use, so that a new version is seen at once.
    return "no-cache";
}

bool StaticSite::isHashedName(std::string_view name) {
    // NAME.<12 hex digits>.EXT
    const std::size_t last = name.rfind('.');
    // The 12 digits and the dot before them need 13 characters ahead of the last dot; without this
    // check the subtractions below would wrap around.
    if (last == std::string_view::npos || last < 13) return false;
    const std::string_view hash = name.substr(last - 12, 12);
    if (name[last - 13] != '.') return false;
    // In "page.0123456789ab.js" the last dot is at 17, so the digits span 5 to 16 and the dot at 4
    // precedes them. Upper-case digits do not count as a hash.
    for (const char c : hash)
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace kd::backend
