// Fuzz target: request-target decoding and log escaping, fed with whatever a client can put in a request
// line. Decoding never fails on an origin-form target, and no escaped text can break a log line.
#include "backend/http/RequestTarget.h"
#include "fuzz/targets/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kd::fuzz::check;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto target = kd::backend::parseRequestTarget(text);
    check(target.has_value() == (!text.empty() && text.front() == '/'), "every origin-form target decodes");
    if (target) {
        check(target->path.size() <= text.size(), "decoding never lengthens the path");
        check(!target->path.empty() && target->path.front() == '/', "a decoded path starts with '/'");
        for (const std::string& piece : {target->path, kd::backend::printableForLog(target->path)}) {
            const std::string logged = kd::backend::printableForLog(piece);
            for (const char c : logged)
                check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f,
                      "no control character reaches the log");
        }
    }
    return 0;
}
