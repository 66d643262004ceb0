// Redis client of the shared rank index (hiredis), with its Lua scripts.
#include "backend/rank/RedisRankIndex.h"

#include "backend/rank/RankKey.h"

#include <hiredis/hiredis.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <future>
#include <limits>
#include <stdexcept>
#include <thread>

namespace kd::backend::rank {
namespace {

// Every key lives under this prefix; boards are `b0` (every score) and `b1` (verified scores).
const std::string kPrefix = "kd:rank:";
// Suffixes under the prefix: z is a sorted set of members by score, m a hash from user to member,
// sum the total of the board's scores, and names a hash from user to name value that both boards
// share. The keep, release and finish scripts spell out the same list, so a new key must be added
// there too.
const std::vector<std::string> kIndexKeys = {"b0:z", "b0:m", "b0:sum", "b1:z", "b1:m", "b1:sum", "names"};
constexpr int kBoards = 2;
// Must outlast the slowest single page, since the lease is renewed only after each page.
constexpr int kRebuildLeaseSeconds = 120;

// ARGV: prefix, mirror into a running rebuild ('1'/'0'), board, then (user, member, score, name) groups.
const char* const kRaiseScript = R"lua(
local function raise(p, b, u, mem, sc, nm)
  local z = p .. 'b' .. b .. ':z'
  local m = p .. 'b' .. b .. ':m'
  local old = redis.call('HGET', m, u)
  local before = 0
  if old then
    local s = redis.call('ZSCORE', z, old)
    if s and tonumber(s) >= tonumber(sc) then
      if old == mem then redis.call('HSET', p .. 'names', u, nm) end
      return
    end
    if s then before = tonumber(s) end
    redis.call('ZREM', z, old)
  end
  redis.call('INCRBY', p .. 'b' .. b .. ':sum', tonumber(sc) - before)
  redis.call('ZADD', z, sc, mem)
  redis.call('HSET', m, u, mem)
  redis.call('HSET', p .. 'names', u, nm)
end
local fresh = false
if ARGV[2] == '1' then fresh = redis.call('GET', ARGV[1] .. 'rebuild') end
for i = 4, #ARGV, 4 do
  raise(ARGV[1], ARGV[3], ARGV[i], ARGV[i + 1], ARGV[i + 2], ARGV[i + 3])
  if fresh then raise(fresh, ARGV[3], ARGV[i], ARGV[i + 1], ARGV[i + 2], ARGV[i + 3]) end
end
return 1
)lua";

// ARGV: fresh prefix, board, then (user, member, score, name) groups: one page of a rebuild. Players the
// fresh keys do not hold yet (all but those a mirrored new best reached first) are added with a few
// bulk commands; the others go through the raise rule, so a newer best is never lowered.
const char* const kLoadScript = R"lua(
local p, b = ARGV[1], ARGV[2]
local z, m = p .. 'b' .. b .. ':z', p .. 'b' .. b .. ':m'
local chunk = 1000
local users = {}
for i = 3, #ARGV, 4 do users[#users + 1] = ARGV[i] end
local held = {}
for s = 1, #users, chunk do
  local part = redis.call('HMGET', m, unpack(users, s, math.min(s + chunk - 1, #users)))
  for j = 1, #part do held[s + j - 1] = part[j] end
end
local zs, ms, ns, sum = {}, {}, {}, 0
local function flush(force)
  if #zs >= 2 * chunk or (force and #zs > 0) then
    redis.call('ZADD', z, unpack(zs))
    redis.call('HSET', m, unpack(ms))
    redis.call('HSET', p .. 'names', unpack(ns))
    zs, ms, ns = {}, {}, {}
  end
end
for j = 1, #users do
  local i = 3 + (j - 1) * 4
  local u, mem, sc, nm = ARGV[i], ARGV[i + 1], ARGV[i + 2], ARGV[i + 3]
  if held[j] then
    local s = redis.call('ZSCORE', z, held[j])
    if not (s and tonumber(s) >= tonumber(sc)) then
      local before = 0
      if s then before = tonumber(s) end
      redis.call('ZREM', z, held[j])
      sum = sum + tonumber(sc) - before
      redis.call('ZADD', z, sc, mem)
      redis.call('HSET', m, u, mem)
      redis.call('HSET', p .. 'names', u, nm)
    elseif held[j] == mem then
      redis.call('HSET', p .. 'names', u, nm)
    end
  else
    zs[#zs + 1] = sc; zs[#zs + 1] = mem
    ms[#ms + 1] = u; ms[#ms + 1] = mem
    ns[#ns + 1] = u; ns[#ns + 1] = nm
    sum = sum + tonumber(sc)
    flush(false)
  end
end
flush(true)
redis.call('INCRBY', p .. 'b' .. b .. ':sum', string.format('%.0f', sum))
return 1
)lua";

// ARGV: prefix, board, user. -1: index not built; 0: no entry; else {rank from 0, score, name}.
const char* const kEntryScript = R"lua(
if not redis.call('GET', ARGV[1] .. 'ready') then return -1 end
local z = ARGV[1] .. 'b' .. ARGV[2] .. ':z'
local mem = redis.call('HGET', ARGV[1] .. 'b' .. ARGV[2] .. ':m', ARGV[3])
if not mem then return 0 end
local r = redis.call('ZREVRANK', z, mem)
if not r then return -1 end
return {r, redis.call('ZSCORE', z, mem), redis.call('HGET', ARGV[1] .. 'names', ARGV[3]) or ''}
)lua";

// ARGV: prefix, board, count. -1: index not built; else {user, score, name, ...} best first.
const char* const kTopScript = R"lua(
if not redis.call('GET', ARGV[1] .. 'ready') then return -1 end
local rows = redis.call('ZREVRANGE', ARGV[1] .. 'b' .. ARGV[2] .. ':z', 0, tonumber(ARGV[3]) - 1, 'WITHSCORES')
local out = {}
for i = 1, #rows, 2 do
  local u = string.sub(rows[i], 9)
  out[#out + 1] = u
  out[#out + 1] = rows[i + 1]
  out[#out + 1] = redis.call('HGET', ARGV[1] .. 'names', u) or ''
end
return out
)lua";

// ARGV: prefix, board. -1: index not built; else {entries, score sum}.
const char* const kSummaryScript = R"lua(
if not redis.call('GET', ARGV[1] .. 'ready') then return -1 end
local p = ARGV[1] .. 'b' .. ARGV[2]
return {redis.call('ZCARD', p .. ':z'), tonumber(redis.call('GET', p .. ':sum') or '0')}
)lua";

// ARGV: prefix, fresh prefix, lease seconds. Keeps a running rebuild's keys alive; 0 when it lost its lease.
const char* const kKeepScript = R"lua(
if redis.call('GET', ARGV[1] .. 'rebuild') ~= ARGV[2] then return 0 end
redis.call('EXPIRE', ARGV[1] .. 'rebuild', ARGV[3])
for _, k in ipairs({'b0:z', 'b0:m', 'b0:sum', 'b1:z', 'b1:m', 'b1:sum', 'names'}) do redis.call('EXPIRE', ARGV[2] .. k, ARGV[3]) end
return 1
)lua";

// ARGV: prefix, fresh prefix. Drops a failed rebuild's lease and keys.
const char* const kReleaseScript = R"lua(
if redis.call('GET', ARGV[1] .. 'rebuild') ~= ARGV[2] then return 0 end
redis.call('DEL', ARGV[1] .. 'rebuild')
for _, k in ipairs({'b0:z', 'b0:m', 'b0:sum', 'b1:z', 'b1:m', 'b1:sum', 'names'}) do redis.call('UNLINK', ARGV[2] .. k) end
return 1
)lua";

// ARGV: prefix, fresh prefix. Swaps a finished rebuild in (old sets are freed in the background).
const char* const kFinishScript = R"lua(
if redis.call('GET', ARGV[1] .. 'rebuild') ~= ARGV[2] then return 0 end
for _, k in ipairs({'b0:z', 'b0:m', 'b0:sum', 'b1:z', 'b1:m', 'b1:sum', 'names'}) do
  redis.call('UNLINK', ARGV[1] .. k)
  if redis.call('EXISTS', ARGV[2] .. k) == 1 then
    redis.call('RENAME', ARGV[2] .. k, ARGV[1] .. k)
    redis.call('PERSIST', ARGV[1] .. k)
  end
end
redis.call('DEL', ARGV[1] .. 'rebuild')
redis.call('SET', ARGV[1] .. 'ready', '1')
return 1
)lua";

// EVALSHA names a script by the SHA-1 of its text in hexadecimal: 20 bytes become 40 lowercase
// digits. The pair buffer holds two digits and the terminating zero.
std::string sha1Hex(const char* text) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text), std::char_traits<char>::length(text), digest);
    std::string hex;
    char pair[3];
    for (unsigned char byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

// Redis going away mid-command must not kill the process with SIGPIPE: the signal is held back for this
// thread while a command runs, and one it raised is taken off again.
class NoBrokenPipeSignal {
public:
    NoBrokenPipeSignal() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE already waiting before the command belongs to someone else; remembering it
        // keeps the destructor from swallowing it.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~NoBrokenPipeSignal() {
        if (!wasPending_) {
            // A zero timeout makes sigtimedwait a poll: it takes a pending SIGPIPE or returns at
            // once. This must come before the old mask is restored, or the signal would be
            // delivered at that moment.
            const timespec now{0, 0};
            while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    NoBrokenPipeSignal(const NoBrokenPipeSignal&) = delete;
    NoBrokenPipeSignal& operator=(const NoBrokenPipeSignal&) = delete;

private:
    sigset_t pipe_{};
    sigset_t previous_{};
    bool wasPending_ = false;
};

// Owns one hiredis reply. The pointers that command() and script() return, and the views textOf()
// makes from them, are valid only as long as this object.
struct Reply {
    redisReply* reply = nullptr;
    ~Reply() {
        if (reply) freeReplyObject(reply);
    }
};

std::int64_t toInteger(std::string_view text, const char* what) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one number: for "12a" parsing stops before the a, so end is not the
    // end of the text and it is refused. Empty text is refused as well.
    if (error != std::errc() || end != text.data() + text.size())
        throw RedisError(std::string("rank index: malformed ") + what + " '" + std::string(text) + "'");
    return value;
}

std::string_view textOf(const redisReply* reply) {
    if (reply->type != REDIS_REPLY_STRING && reply->type != REDIS_REPLY_STATUS)
        throw RedisError("rank index: unexpected reply type");
    return {reply->str, reply->len};
}

// The name value: country (empty when none), '|', display name.
std::string nameValue(const KeyedEntry& entry) {
    // The country comes first because splitName() cuts at the first bar, so a country must not
    // contain one while a display name may.
    return entry.country.value_or("") + "|" + entry.displayName;
}

void splitName(std::string_view value, std::string& displayName, std::optional<std::string>& country) {
    // "SE|a|b" gives country SE and name a|b; "|Bob" gives no country and name Bob.
    const std::size_t bar = value.find('|');
    // The scripts answer an empty string for a player missing from names. It has no bar, so it
    // ends here as an error instead of as a row with a blank name.
    if (bar == std::string_view::npos) throw RedisError("rank index: malformed name entry");
    country = bar == 0 ? std::nullopt : std::optional<std::string>(std::string(value.substr(0, bar)));
    displayName = std::string(value.substr(bar + 1));
}

} // namespace

RedisAddress RedisAddress::parse(const std::string& url) {
    RedisAddress address;
    if (url.starts_with("unix:")) {
        address.socketPath = url.substr(5);
        if (address.socketPath.empty()) throw std::invalid_argument("unix: wants a socket path");
        return address;
    }
    if (!url.starts_with("redis://"))
        throw std::invalid_argument("wants redis://HOST:PORT[/DB] or unix:PATH, got '" + url + "'");
    std::string rest = url.substr(8);
    // The database is cut off first, so that the colon search below sees only host and port. A
    // slash with nothing after it is refused, not read as database 0.
    if (const std::size_t slash = rest.find('/'); slash != std::string::npos) {
        const std::string db = rest.substr(slash + 1);
        const auto [end, error] = std::from_chars(db.data(), db.data() + db.size(), address.database);
        if (db.empty() || error != std::errc() || end != db.data() + db.size() || address.database < 0)
            throw std::invalid_argument("database number in '" + url + "' is not a whole number");
        rest = rest.substr(0, slash);
    }
    // The last colon separates the port; without one the whole rest is the host.
    const std::size_t colon = rest.rfind(':');
    address.host = colon == std::string::npos ? rest : rest.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string port = rest.substr(colon + 1);
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), address.port);
        if (port.empty() || error != std::errc() || end != port.data() + port.size() || address.port < 1 ||
            address.port > 65535)
            throw std::invalid_argument("port in '" + url + "' is not 1..65535");
    }
    if (address.host.empty()) throw std::invalid_argument("no host in '" + url + "'");
    return address;
}

std::string RedisAddress::describe() const {
    // An empty socketPath is what marks a TCP address, here and in connect(). The database number
    // is not part of the text.
    return socketPath.empty() ? host + ":" + std::to_string(port) : "unix:" + socketPath;
}

// Owns one hiredis context and frees it on destruction, also when connect() throws halfway through
// setting it up.
struct RedisRankIndex::Connection {
    redisContext* context = nullptr;
    ~Connection() {
        if (context) redisFree(context);
    }

    // Runs one command; throws RedisError on a broken connection or an error reply.
    redisReply* command(const std::vector<std::string>& arguments, Reply& out) {
        // The arrays point into the arguments, which must stay alive and unchanged until the call
        // returns. Lengths are passed along, so a display name may hold spaces or zero bytes.
        std::vector<const char*> pointers;
        std::vector<std::size_t> lengths;
        for (const std::string& argument : arguments) {
            pointers.push_back(argument.data());
            lengths.push_back(argument.size());
        }
        const NoBrokenPipeSignal noSignal;
        out.reply = static_cast<redisReply*>(
            redisCommandArgv(context, static_cast<int>(arguments.size()), pointers.data(), lengths.data()));
        // No reply means that the connection itself failed, and hiredis cannot use such a context
        // again; the exception makes Lease drop it.
        if (!out.reply)
            throw RedisError(std::string("Redis: ") + (context->errstr[0] ? context->errstr : "no reply"));
        // The error reply stays in out when this throws, so that script() can look at its text.
        if (out.reply->type == REDIS_REPLY_ERROR) throw RedisError("Redis: " + std::string(out.reply->str));
        return out.reply;
    }

    // Runs a script by its hash, sending its text only when the server does not know it yet.
    redisReply* script(const char* body, std::vector<std::string> arguments, Reply& out) {
        const std::string sha = sha1Hex(body);
        // The "0" says that no keys are declared: the scripts build their key names from the
        // prefix in ARGV.
        arguments.insert(arguments.begin(), {"EVALSHA", sha, "0"});
        try {
            return command(arguments, out);
        } catch (const RedisError& error) {
            // Only NOSCRIPT is worth a second try. It means that the script did not run at all, so
            // sending it again cannot apply a change twice. A broken connection leaves out.reply
            // null and is passed on.
            if (!out.reply || out.reply->type != REDIS_REPLY_ERROR ||
                !std::string_view(out.reply->str).starts_with("NOSCRIPT"))
                throw;
        }
        // The second command overwrites out.reply, so the first reply has to be freed here or it
        // would leak.
        freeReplyObject(out.reply);
        out.reply = nullptr;
        // The other arguments stay as they are. EVAL also stores the script on the server, so
        // later calls by hash find it.
        arguments[0] = "EVAL";
        arguments[1] = body;
        return command(arguments, out);
    }
};

// A connection borrowed from the idle list for one call; dropped instead of returned when the call failed.
class RedisRankIndex::Lease {
public:
    explicit Lease(RedisRankIndex& index) : index_(index) {
        {
            std::lock_guard lock(index.mutex_);
            if (!index.idle_.empty()) {
                connection_ = std::move(index.idle_.back());
                index.idle_.pop_back();
            }
        }
        // Connecting happens outside the lock, so a slow or unreachable server does not hold up
        // threads that could use an idle connection.
        if (!connection_) connection_ = index.connect();
    }
    ~Lease() {
        // During stack unwinding the connection is closed instead of kept, as it may be broken or
        // out of step. The NOSCRIPT exception is caught inside script(), so it does not cost the
        // connection.
        if (std::uncaught_exceptions() == 0) index_.give(std::move(connection_));
    }
    Connection* operator->() { return connection_.get(); }

private:
    RedisRankIndex& index_;
    std::unique_ptr<Connection> connection_;
};

RedisRankIndex::RedisRankIndex(RedisAddress address, std::chrono::milliseconds timeout, int rebuildPage)
    : address_(std::move(address)), timeout_(timeout), rebuildPage_(rebuildPage) {
    // rebuildFrom() takes a page of exactly this size as the sign that more may follow, which
    // needs a positive size.
    if (rebuildPage_ < 1) throw std::invalid_argument("rank index: a rebuild page holds at least one entry");
}

// Defined here because destroying the idle list needs the complete Connection type.
RedisRankIndex::~RedisRankIndex() = default;

std::unique_ptr<RedisRankIndex::Connection> RedisRankIndex::connect() {
    timeval tv{};
    // Splits milliseconds into seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
    tv.tv_sec = static_cast<long>(timeout_.count() / 1000);
    tv.tv_usec = static_cast<long>(timeout_.count() % 1000 * 1000);
    auto connection = std::make_unique<Connection>();
    connection->context = address_.socketPath.empty()
                              ? redisConnectWithTimeout(address_.host.c_str(), address_.port, tv)
                              : redisConnectUnixWithTimeout(address_.socketPath.c_str(), tv);
    if (!connection->context) throw RedisError("Redis at " + address_.describe() + ": out of memory");
    if (connection->context->err)
        throw RedisError("Redis at " + address_.describe() + ": " + connection->context->errstr);
    // The timeout given to the connect call covers only connecting; this one bounds the reads and
    // writes of later commands.
    redisSetTimeout(connection->context, tv);
    // A new connection starts on database 0, so SELECT is sent only for another one. It is sent
    // once, because an idle connection keeps its database.
    if (address_.database != 0) {
        Reply reply;
        connection->command({"SELECT", std::to_string(address_.database)}, reply);
    }
    return connection;
}

void RedisRankIndex::give(std::unique_ptr<Connection> connection) {
    if (!connection) return;
    std::lock_guard lock(mutex_);
    // The list has no limit of its own, but a connection is opened only when it is empty, so it
    // grows no larger than the highest number of calls that ran at once.
    idle_.push_back(std::move(connection));
}

IndexState RedisRankIndex::entryOf(int board, UserId user, std::optional<IndexedEntry>& entry) {
    entry.reset();
    Lease connection(*this);
    Reply out;
    const redisReply* reply =
        connection->script(kEntryScript, {kPrefix, std::to_string(board), std::to_string(user)}, out);
    // The script answers 0 for a player without an entry, which returns ready with entry left
    // empty. It answers -1 when the index is not built, and also when the hash names a member that
    // the sorted set lacks.
    if (reply->type == REDIS_REPLY_INTEGER) {
        if (reply->integer < 0) return IndexState::notReady;
        return IndexState::ready;
    }
    if (reply->type != REDIS_REPLY_ARRAY || reply->elements != 3 ||
        reply->element[0]->type != REDIS_REPLY_INTEGER)
        throw RedisError("rank index: unexpected entry reply");
    IndexedEntry found;
    found.userId = user;
    // ZREVRANK counts from 0, so the best entry becomes rank 1.
    found.rank = reply->element[0]->integer + 1;
    found.score = static_cast<std::int32_t>(toInteger(textOf(reply->element[1]), "score"));
    splitName(textOf(reply->element[2]), found.displayName, found.country);
    entry = std::move(found);
    return IndexState::ready;
}

IndexState RedisRankIndex::top(int board, int count, std::vector<IndexedEntry>& entries) {
    entries.clear();
    Lease connection(*this);
    Reply out;
    const redisReply* reply = connection->script(
        kTopScript, {kPrefix, std::to_string(board), std::to_string(std::max(count, 0))}, out);
    if (reply->type == REDIS_REPLY_INTEGER) return IndexState::notReady;
    if (reply->type != REDIS_REPLY_ARRAY || reply->elements % 3 != 0)
        throw RedisError("rank index: unexpected top reply");
    // The script runs even for a count of 0, to report whether the index is ready. Its range is
    // then 0 to -1, which Redis reads as the whole set, so the rows must be discarded here.
    if (count <= 0) return IndexState::ready;
    for (std::size_t i = 0; i < reply->elements; i += 3) {
        IndexedEntry entry;
        entry.userId = toInteger(textOf(reply->element[i]), "user id");
        // Ranks follow from the position in the reply: the second entry starts at i = 3 and gets 3
        // / 3 + 1 = 2.
        entry.rank = static_cast<std::int64_t>(i / 3) + 1;
        entry.score = static_cast<std::int32_t>(toInteger(textOf(reply->element[i + 1]), "score"));
        splitName(textOf(reply->element[i + 2]), entry.displayName, entry.country);
        entries.push_back(std::move(entry));
    }
    return IndexState::ready;
}

void RedisRankIndex::raise(int board, const std::vector<KeyedEntry>& entries) {
    // Mirroring makes the script raise the entries under the live prefix and under the one stored
    // in the rebuild key, if there is one. Both happen in one script run, so a swap cannot fall
    // between them.
    raiseOn(kPrefix, true, board, entries);
}

void RedisRankIndex::raiseOn(const std::string& prefix, bool mirror, int board,
                             const std::vector<KeyedEntry>& entries) {
    if (entries.empty()) return;
    runEntryScript(kRaiseScript, {prefix, mirror ? "1" : "0", std::to_string(board)}, entries);
}

void RedisRankIndex::loadInto(const std::string& fresh, int board, const std::vector<KeyedEntry>& page) {
    // The load script adds unknown players in bulk and applies the raise rule to those already
    // present, so an older row from the page does not overwrite a newer best mirrored before it.
    runEntryScript(kLoadScript, {fresh, std::to_string(board)}, page);
}

void RedisRankIndex::runEntryScript(const char* script, std::vector<std::string> arguments,
                                    const std::vector<KeyedEntry>& entries) {
    // Each entry becomes four arguments in the order user, member, score, name; both scripts step
    // through ARGV by four and depend on that order.
    arguments.reserve(arguments.size() + 4 * entries.size());
    for (const KeyedEntry& entry : entries) {
        arguments.push_back(std::to_string(entry.userId));
        arguments.push_back(memberOf(entry));
        arguments.push_back(std::to_string(scoreOf(entry.key)));
        arguments.push_back(nameValue(entry));
    }
    Lease connection(*this);
    Reply out;
    connection->script(script, std::move(arguments), out);
}

std::int64_t RedisRankIndex::rebuildFrom(Storage& store) {
    // The random token gives each rebuild its own prefix: 12 bytes become 24 hex digits after
    // "new:". Stored as the value of the rebuild key, the prefix both proves who holds the lease
    // and tells the raise script where to mirror.
    unsigned char token[12];
    randombytes_buf(token, sizeof token);
    std::string fresh = kPrefix + "new:";
    char pair[3];
    for (unsigned char byte : token) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        fresh += pair;
    }
    fresh += ":";
    // Take the rebuild lease; another server's rebuild is waited for (its lease runs out if it died).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2 * kRebuildLeaseSeconds);
    for (;;) {
        if (std::chrono::steady_clock::now() > giveUp)
            throw RedisError("rank index: another server's rebuild held the lease too long");
        Lease connection(*this);
        Reply out;
        const redisReply* reply = connection->command(
            {"SET", kPrefix + "rebuild", fresh, "NX", "EX", std::to_string(kRebuildLeaseSeconds)}, out);
        // SET with NX answers with a status when it took the lease and with nil while another
        // rebuild holds it.
        if (reply->type == REDIS_REPLY_STATUS) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Renews the expiry of the lease and of the fresh keys after each page. The script first
    // checks that the lease still names this rebuild; if not, the copy stops, because new bests
    // are no longer mirrored into its keys.
    const auto keepLease = [&] {
        Lease connection(*this);
        Reply out;
        const redisReply* reply =
            connection->script(kKeepScript, {kPrefix, fresh, std::to_string(kRebuildLeaseSeconds)}, out);
        if (reply->type != REDIS_REPLY_INTEGER || reply->integer != 1)
            throw RedisError("rank index: the rebuild lost its lease (took over " +
                             std::to_string(kRebuildLeaseSeconds) + " s between pages)");
    };
    std::int64_t copied = 0;
    try {
        for (int board = 0; board < kBoards; ++board) {
            // The next page is read from the store while this one is written to Redis, so a rebuild
            // takes about the longer of the two walks rather than their sum.
            const int size = rebuildPage_;
            // The read runs on another thread, so the store must accept calls from there. The
            // position and size are captured by value, and only the store by reference.
            const auto pageBelow = [&store, board, size](std::int64_t below) {
                return std::async(std::launch::async, [&store, board, below, size] {
                    return store.keyedEntriesBelow(board, below, size);
                });
            };
            // Starting from the largest integer skips no entry: sequence numbers begin at 1, so
            // even the top score's largest key is one below it. If loading throws, the destructor
            // of this future waits for the read in flight, which keeps the store reference valid.
            std::future<std::vector<KeyedEntry>> next = pageBelow(std::numeric_limits<std::int64_t>::max());
            for (;;) {
                const std::vector<KeyedEntry> page = next.get();
                if (page.empty()) break;
                // A full page may have a successor and a short one is the last. With pages of 1000
                // and exactly 2000 entries, a third read comes back empty and ends the loop above.
                const bool more = static_cast<int>(page.size()) == size;
                // Continues below the last key of this page, which relies on the store returning
                // keys in descending order. Paging by key is not shifted by entries that move
                // while the copy runs.
                if (more) next = pageBelow(page.back().key);
                loadInto(fresh, board, page);
                keepLease();
                // Counts entries, not players: someone on both boards is counted twice.
                copied += static_cast<std::int64_t>(page.size());
                if (!more) break;
            }
        }
    } catch (...) {
        // Free the lease at once, so that the next attempt (or another server) need not wait it out.
        try {
            Lease connection(*this);
            Reply out;
            // Deletes only while the lease still carries this rebuild's prefix, so a lease that
            // another server took in the meantime is left alone.
            connection->script(kReleaseScript, {kPrefix, fresh}, out);
        } catch (const RedisError&) {
            // Redis is gone: the lease runs out by itself.
        }
        // Store errors pass through here as well as Redis errors; the caller tells them apart.
        throw;
    }
    Lease connection(*this);
    Reply out;
    // The swap is one script, so readers see either the old index or the complete new one. It also
    // removes the expiry from the keys and sets the ready mark that the read scripts ask for.
    const redisReply* reply = connection->script(kFinishScript, {kPrefix, fresh}, out);
    if (reply->type != REDIS_REPLY_INTEGER || reply->integer != 1)
        throw RedisError("rank index: the rebuild lost its lease before it finished");
    return copied;
}

// Compares entry count and score sum board by board and stops at the first difference. The total
// in entries is meaningful only when the result is true.
bool RedisRankIndex::isCurrentWith(Storage& store, std::int64_t& entries) {
    entries = 0;
    for (int board = 0; board < kBoards; ++board) {
        BoardSummary indexed;
        {
            // The inner scope hands the connection back before the store is queried, so a slow
            // database does not keep it borrowed.
            Lease connection(*this);
            Reply out;
            const redisReply* reply =
                connection->script(kSummaryScript, {kPrefix, std::to_string(board)}, out);
            // An integer instead of an array is the script's -1: there is no built index to
            // compare.
            if (reply->type == REDIS_REPLY_INTEGER) return false;
            if (reply->type != REDIS_REPLY_ARRAY || reply->elements != 2 ||
                reply->element[0]->type != REDIS_REPLY_INTEGER ||
                reply->element[1]->type != REDIS_REPLY_INTEGER)
                throw RedisError("rank index: unexpected summary reply");
            indexed = BoardSummary{reply->element[0]->integer, reply->element[1]->integer};
        }
        // The index is read first: it only ever holds committed bests, each at most the stored one, so
        // equal counts and sums now mean it holds every one of them.
        if (!(store.boardSummary(board) == indexed)) return false;
        entries += indexed.entries;
    }
    return true;
}

void RedisRankIndex::clearAll() {
    Lease connection(*this);
    // Deleting the rebuild key takes the lease from a running rebuild, whose next renewal or final
    // swap then throws. A single DEL removes everything in one step, so no reader finds the ready
    // mark without its sets.
    std::vector<std::string> keys{"DEL", kPrefix + "ready", kPrefix + "rebuild"};
    for (const std::string& key : kIndexKeys)
        keys.push_back(kPrefix + key);
    Reply out;
    connection->command(keys, out);
}

// A sorted-set score is a double, which cannot hold every 63-bit key exactly, so it carries only
// the points and the member carries the low half of the key. Redis orders equal scores by member
// bytes, and eight fixed hex digits sort like the number: sequence 1 of user 42 gives fffffffe42,
// above fffffffd7 for sequence 2 of user 7, so the earlier one ranks first. The top script reads
// the user from the ninth character on.
std::string memberOf(const KeyedEntry& entry) {
    char tie[9];
    std::snprintf(tie, sizeof tie, "%08x",
                  static_cast<unsigned>(static_cast<std::uint64_t>(entry.key) & 0xFFFFFFFFu));
    return tie + std::to_string(entry.userId);
}

} // namespace kd::backend::rank
