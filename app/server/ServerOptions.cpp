// Parsing of kestrin-dash-server's options.
#include "ServerOptions.h"

#include <charconv>
#include <cmath>

namespace kd::server {
namespace {

// Splits HOST:PORT (HOST may be a bracketed IPv6 address); false when malformed.
bool parseListen(const std::string& text, std::string& host, int& port) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    host = text.substr(0, colon);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        host = host.substr(1, host.size() - 2);
    }
    const std::string digits = text.substr(colon + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    return error == std::errc() && end == digits.data() + digits.size() && port >= 0 && port <= 65535;
}

// A whole number of seconds or a decimal fraction, e.g. "0.5", from 0.05 to 3600.
bool parseSeconds(const std::string& text, double& seconds) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(seconds) &&
           seconds >= 0.05 && seconds <= 3600;
}

} // namespace

std::string usageText() {
    return std::string(
               "usage: kestrin-dash-server [--listen HOST:PORT] [--db URL] [--tls-cert FILE --tls-key FILE]\n"
               "       [--web FOLDER]\n"
               "  --listen HOST:PORT  address to serve on (default 127.0.0.1:8787; port 0 picks a free one)\n"
               "  --db URL            database: sqlite:PATH (default sqlite:kestrin.db) or postgresql://...\n"
               "                      (a libpq URL; any number of servers may share one PostgreSQL "
               "database)\n"
               "  --tls-cert FILE     PEM certificate; serve HTTPS (needs --tls-key)\n"
               "  --tls-key FILE      PEM private key of the certificate\n"
               "  --require-replay    refuse scores without a replay that proves them (otherwise such\n"
               "                      scores are kept, on the board of every score only)\n"
               "  --max-replay-frames N  longest replay re-simulated, in frames (default ") +
           std::to_string(backend::kMaxReplayFrames) +
           ": 60 minutes);\n"
           "                      the game learns it at sign-in and sends a longer session's score\n"
           "                      without its replay\n"
           "  --max-connections-per-address N  open connections one client address may hold (default 512;\n"
           "                      0: no cap, e.g. behind a proxy that is the only client)\n"
           "  --request-timeout S the TLS handshake and each request's headers and body must arrive\n"
           "                      within S seconds of its first byte (default 10)\n"
           "  --idle-timeout S    close a kept-alive connection after S seconds without a request\n"
           "                      (default 5)\n"
           "  --web FOLDER        also serve the game's web site (build-web/site) from the same address\n";
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    ServerOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        if (const std::size_t equals = name.find('=');
            name.starts_with("--") && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (name == "--help" || name == "-h") return ShowUsage{};
        if (name == "--require-replay") {
            if (value) return UsageError{"option --require-replay takes no value"};
            options.requireReplay = true;
            continue;
        }
        const bool known = name == "--listen" || name == "--db" || name == "--tls-cert" ||
                           name == "--tls-key" || name == "--max-replay-frames" ||
                           name == "--max-connections-per-address" || name == "--request-timeout" ||
                           name == "--idle-timeout" || name == "--web";
        if (!known) return UsageError{"unknown option '" + name + "' (see --help)"};
        if (!value) {
            if (i + 1 >= arguments.size()) return UsageError{"option " + name + " needs a value"};
            value = arguments[++i];
        }
        if (name == "--listen") {
            if (!parseListen(*value, options.host, options.port))
                return UsageError{"--listen wants HOST:PORT with a port 0..65535, got '" + *value + "'"};
        } else if (name == "--db") {
            options.databaseUrl = *value;
        } else if (name == "--max-replay-frames") {
            const auto [end, error] =
                std::from_chars(value->data(), value->data() + value->size(), options.maxReplayFrames);
            if (error != std::errc() || end != value->data() + value->size() || options.maxReplayFrames <= 0)
                return UsageError{"--max-replay-frames wants a positive whole number, got '" + *value + "'"};
        } else if (name == "--max-connections-per-address") {
            const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(),
                                                      options.maxConnectionsPerAddress);
            if (error != std::errc() || end != value->data() + value->size() ||
                options.maxConnectionsPerAddress < 0)
                return UsageError{"--max-connections-per-address wants a whole number >= 0, got '" + *value +
                                  "'"};
        } else if (name == "--request-timeout" || name == "--idle-timeout") {
            double& seconds =
                name == "--request-timeout" ? options.requestTimeoutSeconds : options.idleTimeoutSeconds;
            if (!parseSeconds(*value, seconds))
                return UsageError{name + " wants seconds from 0.05 to 3600, got '" + *value + "'"};
        } else if (name == "--web") {
            if (value->empty()) return UsageError{"--web wants the site's folder"};
            options.webFolder = *value;
        } else if (name == "--tls-cert") {
            options.tlsCertificate = *value;
        } else {
            options.tlsKey = *value;
        }
    }
    if (options.tlsCertificate.has_value() != options.tlsKey.has_value())
        return UsageError{"--tls-cert and --tls-key go together"};
    return options;
}

} // namespace kd::server
