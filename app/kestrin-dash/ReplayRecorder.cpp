/*
 * Builds one replay in two places at once: a size-limited copy in memory and, when a target is
 * given, a file grown under a temporary name. begin() resets both sides and stores the header,
 * add() turns an event into one text line and offers it to both, and save() completes the file.
 * The sides give up independently: outgrowing memory leaves the file streaming, and outgrowing the
 * file's limit leaves the memory copy as it was. begin() has to come first, since the header text
 * that both sides build on is made there.
 */
#include "app/kestrin-dash/ReplayRecorder.h"

#include "engine/crypto/Hex.h"
#include "engine/crypto/Sha256.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace kd::app {

namespace {

// Room for the end and check lines after the events.
constexpr std::size_t kTailBytes = 128;
// Lines wait in memory until this much is there, then go to the file in one write.
constexpr std::size_t kSpoolBuffer = 64 * 1024;

// The frame an event line starts with.
std::int64_t frameOfLine(const std::string& line) {
    // "12 key-down left" gives 12. A line that does not start with a number makes stoll throw, so
    // this is meant for lines made by formatReplayEvent.
    return std::stoll(line.substr(0, line.find(' ')));
}

} // namespace

// The file the lines stream to, and the running checksum over them.
struct ReplayRecorder::Spool {
    std::filesystem::path target;
    // Sits in the target's own folder, so the final rename stays within one file system and
    // replaces the old file in one step.
    std::filesystem::path part;
    int fd = -1;
    std::string buffer;
    std::size_t bytes = 0; // written so far, buffer included
    Sha256 hash;

    explicit Spool(std::filesystem::path to) : target(std::move(to)), part(target.string() + ".part") {
        fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) fail("cannot write the replay");
    }
    ~Spool() {
        if (fd >= 0) ::close(fd);
    }
    [[noreturn]] void fail(const std::string& what) const {
        // The system's reason is added only when errno is set, which is why begin() and save()
        // zero it first: a leftover value would give a misleading reason.
        const std::string reason = errno ? std::string(": ") + std::strerror(errno) : std::string();
        throw ReplayError(target.string() + ": " + what + reason);
    }
    void write(const std::string& text) {
        bytes += text.size();
        hash.update(bytesOf(text));
        buffer += text;
        if (buffer.size() >= kSpoolBuffer) flush();
    }
    void flush() {
        std::size_t done = 0;
        while (done < buffer.size()) {
            // The system may accept fewer bytes than offered, so the loop goes on from `done`; a
            // call interrupted by a signal is simply repeated.
            const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail("cannot write the replay");
            done += static_cast<std::size_t>(n);
        }
        buffer.clear();
    }
    // Ends the file with its checksum line, puts it on disk and moves it into place.
    void finish(const std::string& endLine) {
        write(endLine);
        // Goes straight into the buffer, past write(), because the checksum covers the text before
        // this line and not the line itself. It takes 6 + 64 + 1 = 71 bytes, which leaves 57 of
        // kTailBytes for the end line.
        buffer += "check " + toHex(hash.finish()) + "\n";
        flush();
        errno = 0;
        // The contents must reach the disk before the rename; otherwise a crash could leave the
        // target's name on an incomplete file.
        if (::fsync(fd) != 0) fail("cannot put the replay on disk");
        ::close(fd);
        // Marks the descriptor as closed, so the destructor does not close it again if the rename
        // below fails.
        fd = -1;
        std::error_code ec;
        std::filesystem::rename(part, target, ec);
        if (ec) throw ReplayError(target.string() + ": cannot move the replay into place: " + ec.message());
        // The folder is synced too, so that the rename itself lasts through a crash. A bare file
        // name has no parent path and means the current folder.
        const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
};

ReplayRecorder::ReplayRecorder(std::size_t keepBytes) : _keepBytes(keepBytes) {}

ReplayRecorder::~ReplayRecorder() {
    discardFile();
}

// The message is built first because discardFile() destroys the Spool that holds the target's
// name. The reason waits in _notSaved until save() throws it; until then recording in memory goes
// on.
void ReplayRecorder::giveUpFile(const std::string& why) {
    _notSaved = _file->target.string() + ": " + why + "; no replay is saved";
    discardFile();
}

void ReplayRecorder::discardFile() {
    // A replay that was never completed leaves no half file behind.
    if (!_file) return;
    std::error_code ignored;
    // Copied before the reset, which closes the descriptor and frees the Spool together with its
    // path.
    const auto part = _file->part;
    _file.reset();
    std::filesystem::remove(part, ignored);
}

void ReplayRecorder::begin(const Replay& header, std::optional<std::filesystem::path> saveTo) {
    _header = header;
    _header.events.clear();
    _headerText = formatReplayHeader(_header);
    _lines.clear();
    // The comparison keeps the unsigned subtraction from wrapping when the header alone is larger
    // than the limit.
    _lines.reserve(_keepBytes > _headerText.size() ? _keepBytes - _headerText.size() : 0);
    _overflowed = _headerText.size() + kTailBytes > _keepBytes;
    _events = 0;
    // Must come before the new Spool is made: both may use the same ".part" name, and a later
    // discard would remove the new file.
    discardFile();
    _notSaved.reset();
    if (saveTo) {
        errno = 0;
        _file = std::make_unique<Spool>(*saveTo);
        _file->write(_headerText);
    }
}

void ReplayRecorder::saveTo(const std::filesystem::path& target) {
    if (_events > 0) throw std::logic_error("a replay's file must be chosen before its first event");
    // Starting over loses nothing, as no event has been added yet. The file side gets the same
    // header text as before.
    begin(_header, target);
}

void ReplayRecorder::add(const ReplayEvent& event) {
    const std::string line = formatReplayEvent(event) + '\n';
    ++_events;
    // What the game writes it can read again: a replay stops at the size a replay may have.
    if (_file && _file->bytes + line.size() + kTailBytes > kMaxReplayBytes)
        giveUpFile("the run's replay would be larger than " + std::to_string(kMaxReplayBytes) + " bytes");
    if (_file) _file->write(line);
    if (_overflowed) return;
    if (_headerText.size() + _lines.size() + line.size() + kTailBytes > _keepBytes) {
        _overflowed = true;
        // Swapping with an empty string gives the reserved memory back, which clear() would not
        // do.
        std::string().swap(_lines);
        return;
    }
    _lines += line;
}

std::optional<std::string> ReplayRecorder::textOfFirstFrames(std::int64_t frames) const {
    if (_overflowed) return std::nullopt;
    std::string body = _headerText;
    std::istringstream in(_lines);
    for (std::string line; std::getline(in, line);) {
        // Tests every line instead of stopping at the first late one, since an event may be noted
        // one frame ahead. With `frames` 7, lines for frames 5, 7 and 6 keep 5 and 6.
        if (frameOfLine(line) < frames) body += line + '\n';
    }
    body += formatReplayEnd(frames, false);
    return body + "check " + sha256Hex(body) + "\n";
}

Replay ReplayRecorder::kept() const {
    Replay replay = _header;
    std::istringstream in(_lines);
    for (std::string line; std::getline(in, line);)
        replay.events.push_back(parseReplayEvent(line));
    return replay;
}

void ReplayRecorder::save(std::int64_t frames, bool quit) {
    if (_file && frames > kMaxReplayFrames)
        giveUpFile("the run has " + std::to_string(frames) + " frames, more than the " +
                   std::to_string(kMaxReplayFrames) + " a replay may hold");
    // The reason is cleared before the throw, so a given-up file is reported once and a second
    // save() returns quietly.
    if (_notSaved) {
        const std::string why = *_notSaved;
        _notSaved.reset();
        throw ReplayError(why);
    }
    if (!_file) return;
    errno = 0;
    _file->finish(formatReplayEnd(frames, quit));
    _file.reset();
}

} // namespace kd::app
