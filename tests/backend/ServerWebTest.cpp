// kestrin-dash-server --web: the game's site from the same origin as the API, over real HTTP.
#include "TestSupport.h"
#include "support/ServerProcess.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <fstream>

namespace kd::backend::test {
namespace {

using kd::test::ServerProcess;

constexpr const char* kServer = KD_SERVER_PATH;

void write(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

TEST(ServerWeb, ServesTheSiteBesideTheApiWithTypesEncodingsAndCacheLifetimes) {
    TempFolder dir;
    const auto site = dir.path() / "site";
    // Compressed copies that are not what a compressor would make: the server must send them as they are.
    write(site / "index.html", "<!doctype html><title>Kestrin Dash</title>");
    write(site / "index.html.gz", std::string("\x1f\x8b-precompressed-page", 21));
    write(site / "kestrin-dash.0123456789ab.js", "var Module;");
    write(site / "kestrin-dash.0123456789ab.js.br", "BR-js");
    write(site / "kestrin-dash.0123456789ab.wasm", std::string("\0asm\1\0\0\0", 8));
    write(site / "kestrin-dash.0123456789ab.wasm.br", "BR-wasm");
    ServerProcess server(kServer, {"--listen", "127.0.0.1:0", "--db", "sqlite:" + dir.file("server.db"),
                                   "--web", site.string()});
    const int port = server.waitForPort();
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    client.set_decompress(false);

    // The page's precompressed copy goes out as it lies beside it, never compressed again.
    const auto page = client.Get("/", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(page->body, std::string("\x1f\x8b-precompressed-page", 21));

    const auto plain = client.Get("/index.html");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->body, "<!doctype html><title>Kestrin Dash</title>");
    EXPECT_FALSE(plain->has_header("Content-Encoding"));

    const auto wasm =
        client.Get("/kestrin-dash.0123456789ab.wasm", {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_TRUE(wasm);
    EXPECT_EQ(wasm->get_header_value("Content-Type"), "application/wasm");
    EXPECT_EQ(wasm->get_header_value("Content-Encoding"), "br");
    EXPECT_EQ(wasm->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
    EXPECT_EQ(wasm->body, "BR-wasm");

    const auto js = client.Get("/kestrin-dash.0123456789ab.js", {{"Accept-Encoding", "br"}});
    ASSERT_TRUE(js);
    EXPECT_EQ(js->get_header_value("Content-Encoding"), "br");
    EXPECT_EQ(js->body, "BR-js");

    // The API is unchanged beside it; unknown paths still get the API's error record.
    const auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    const auto board = client.Get("/v1/leaderboards/HIGH_SCORE?count=1");
    ASSERT_TRUE(board);
    EXPECT_EQ(board->status, 200);
    EXPECT_EQ(board->get_header_value("Content-Type"), "application/json");
    const auto missing = client.Get("/no-such-file.js");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->get_header_value("Content-Type"), "application/json");
    const auto outside = client.Get("/../server.db");
    ASSERT_TRUE(outside);
    EXPECT_NE(outside->status, 200);
}

// The site's files are sent from the bytes the site holds: every answer on a kept-alive connection, from
// several connections at once and between API answers, carries the whole file, and HEAD its length only.
TEST(ServerWeb, LargeFilesComeWholeOnEveryRequestOfEveryConnection) {
    TempFolder dir;
    const auto site = dir.path() / "site";
    write(site / "index.html", "<!doctype html><title>Kestrin Dash</title>");
    std::string wasm(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < wasm.size(); ++i)
        wasm[i] = static_cast<char>((i * 2654435761u) >> 13);
    write(site / "kestrin-dash.0123456789ab.wasm", wasm);
    ServerProcess server(kServer, {"--listen", "127.0.0.1:0", "--db", "sqlite:" + dir.file("server.db"),
                                   "--web", site.string()});
    const int port = server.waitForPort();
    ASSERT_GT(port, 0);
    std::vector<std::thread> clients;
    std::atomic<int> whole{0};
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            for (int i = 0; i < 5; ++i) {
                const auto got = client.Get("/kestrin-dash.0123456789ab.wasm");
                const auto head = client.Head("/kestrin-dash.0123456789ab.wasm");
                const auto health = client.Get("/healthz");
                whole += got && got->status == 200 && got->body == wasm && head && head->body.empty() &&
                         head->get_header_value("Content-Length") == std::to_string(wasm.size()) && health &&
                         health->body == R"({"ok":true})";
            }
        });
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(whole, 20);
}

TEST(ServerWeb, RefusesAFolderWithoutThePage) {
    TempFolder dir;
    ServerProcess server(kServer, {"--listen", "127.0.0.1:0", "--db", "sqlite:" + dir.file("server.db"),
                                   "--web", dir.file("nothing-here")});
    EXPECT_EQ(server.waitForPort(), 0);
    EXPECT_EQ(server.wait(), 1);
    EXPECT_NE(server.readStderr().find("web site folder"), std::string::npos);
}

} // namespace
} // namespace kd::backend::test
