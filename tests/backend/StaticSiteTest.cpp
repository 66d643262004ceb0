// The web site kestrin-dash-server serves beside the API: which files, which types, encodings and cache
// lifetimes.
#include "backend/http/StaticSite.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kd::backend {
namespace {

// Creates the parent folders first, so a test can name a nested file directly. The stream is a
// temporary that closes at the end of the statement, so a StaticSite built on the next line sees
// the whole content.
void write(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

class StaticSiteTest : public ::testing::Test {
protected:
    // Runs before each test with a folder of its own. The site is a subfolder of it, so that
    // secret.txt is a real file just outside the site and a path that climbs out would have
    // something to find.
    void SetUp() override {
        write(dir.path() / "site" / "index.html", "<html>page</html>");
        // The .gz and .br files hold plain marker texts instead of compressed data, so a reply's
        // body tells which file was picked.
        write(dir.path() / "site" / "index.html.gz", "GZ-page");
        write(dir.path() / "site" / "kestrin-dash.0123456789ab.wasm", "wasm-bytes");
        write(dir.path() / "site" / "kestrin-dash.0123456789ab.wasm.br", "BR-wasm");
        write(dir.path() / "site" / "kestrin-dash.0123456789ab.wasm.gz", "GZ-wasm");
        // A compressed copy whose plain file does not exist; neither /lone.js nor /lone.js.gz may
        // be served from it.
        write(dir.path() / "site" / "lone.js.gz", "copy of nothing");
        write(dir.path() / "site" / "sub" / "page.aaaaaaaaaaaa.css", "body{}");
        write(dir.path() / "secret.txt", "outside the site");
    }
    test::TempFolder dir{"kd-site"};
};

TEST_F(StaticSiteTest, ServesThePageUncachedAndHashedFilesForAYear) {
    const StaticSite site(dir.path() / "site");
    // The second argument is the client's list of accepted encodings. Empty means that none was
    // offered, so the plain page must come back although index.html.gz lies beside it.
    const auto page = site.find("/", "");
    ASSERT_TRUE(page);
    EXPECT_EQ(*page->body, "<html>page</html>");
    EXPECT_EQ(page->contentType, "text/html; charset=utf-8");
    EXPECT_EQ(page->cacheControl, "no-store");
    EXPECT_EQ(page->contentEncoding, "");

    const auto css = site.find("/sub/page.aaaaaaaaaaaa.css", "");
    ASSERT_TRUE(css);
    EXPECT_EQ(css->contentType, "text/css; charset=utf-8");
    // One year in seconds: 365 * 24 * 60 * 60 = 31536000. That suits a name carrying a hash,
    // because changed content gets another name.
    EXPECT_EQ(css->cacheControl, "public, max-age=31536000, immutable");
    const auto wasm = site.find("/kestrin-dash.0123456789ab.wasm", "");
    ASSERT_TRUE(wasm);
    EXPECT_EQ(wasm->contentType, "application/wasm");
}

TEST_F(StaticSiteTest, PicksTheBestPrecompressedCopyTheClientAccepts) {
    const StaticSite site(dir.path() / "site");
    struct Case {
        std::string accept;
        std::string encoding;
        std::string body;
    };
    // The server's preference decides, not the client's order: br wins although it is listed last.
    // Names match in any letter case, q=0 and q=0.0 both refuse an encoding, and x-gzip does not
    // count as gzip. With nothing acceptable left, the plain bytes go out with an empty encoding.
    const std::vector<Case> cases{
        {"gzip, deflate, br", "br", "BR-wasm"},
        {"gzip", "gzip", "GZ-wasm"},
        {"br;q=0, gzip", "gzip", "GZ-wasm"},
        {"BR", "br", "BR-wasm"},
        {"gzip;q=0.0", "", "wasm-bytes"},
        {"identity", "", "wasm-bytes"},
        {"", "", "wasm-bytes"},
        {"x-gzip", "", "wasm-bytes"},
    };
    for (const auto& c : cases) {
        const auto reply = site.find("/kestrin-dash.0123456789ab.wasm", c.accept);
        ASSERT_TRUE(reply) << c.accept;
        EXPECT_EQ(reply->contentEncoding, c.encoding) << c.accept;
        EXPECT_EQ(*reply->body, c.body) << c.accept;
    }
    // A page with only a gzip copy falls back to it when brotli is asked for first.
    EXPECT_EQ(site.find("/index.html", "br, gzip")->contentEncoding, "gzip");
}

TEST_F(StaticSiteTest, ServesNothingOutsideWhatTheFolderHeldAtStart) {
    const StaticSite site(dir.path() / "site");
    // Besides climbing out with "..", the list covers compressed copies asked for by their own
    // names, a folder with and without its slash, paths lacking the leading slash, and a name in
    // the wrong letter case. Accepting gzip gives lone.js.gz its best chance of being picked for
    // /lone.js.
    for (const char* path :
         {"/../secret.txt", "/sub/../../secret.txt", "/secret.txt", "/lone.js", "/lone.js.gz",
          "/index.html.gz", "/sub", "/sub/", "", "index.html", "/INDEX.HTML"}) {
        EXPECT_FALSE(site.find(path, "gzip")) << path;
    }
    // The file is on disk by the time it is asked for, so only a lookup that goes back to the
    // folder would find it.
    write(dir.path() / "site" / "later.html", "written after start");
    EXPECT_FALSE(site.find("/later.html", ""));
}

// The installed app's update check depends on these: a worker or manifest kept for a year would hide every
// later version from the browser, and a stored page would start the old version.
TEST_F(StaticSiteTest, TheServiceWorkerAndManifestAreRevalidatedAndServedWithTheirTypes) {
    // These files must be written before the site is built, since it serves only what the folder
    // held then.
    write(dir.path() / "site" / "sw.js", "self.addEventListener('fetch', () => {});");
    write(dir.path() / "site" / "manifest.webmanifest", "{}");
    write(dir.path() / "site" / "icon-512.0123456789ab.png", "png");
    const StaticSite site(dir.path() / "site");
    struct Case {
        std::string path;
        std::string type;
        std::string cache;
    };
    // sw.js and the manifest keep their names when their content changes, so they get no-cache,
    // which lets a browser store them but makes it ask again before use. The hashed icon may be
    // kept, and the page is not stored at all, under either of its paths.
    const std::vector<Case> cases{
        {"/sw.js", "application/javascript; charset=utf-8", "no-cache"},
        {"/manifest.webmanifest", "application/manifest+json", "no-cache"},
        {"/icon-512.0123456789ab.png", "image/png", "public, max-age=31536000, immutable"},
        {"/", "text/html; charset=utf-8", "no-store"},
        {"/index.html", "text/html; charset=utf-8", "no-store"},
    };
    for (const auto& c : cases) {
        const auto reply = site.find(c.path, "");
        ASSERT_TRUE(reply) << c.path;
        EXPECT_EQ(reply->contentType, c.type) << c.path;
        EXPECT_EQ(reply->cacheControl, c.cache) << c.path;
    }
}

TEST_F(StaticSiteTest, RefusesAFolderThatIsNoSite) {
    // The first folder does not exist; the second does, but holds just a stylesheet and no
    // index.html.
    EXPECT_THROW(StaticSite(dir.path() / "missing"), std::runtime_error);
    EXPECT_THROW(StaticSite(dir.path() / "site" / "sub"), std::runtime_error);
}

TEST(StaticSiteNames, TellsHashedNamesAndTypes) {
    // A hash is twelve lowercase hex digits between two dots. The refused names each break one
    // part of that: uppercase digits, eleven digits, no dot before the hash, and no hash at all.
    EXPECT_TRUE(StaticSite::isHashedName("page.0123456789ab.js"));
    EXPECT_FALSE(StaticSite::isHashedName("page.0123456789AB.js"));
    EXPECT_FALSE(StaticSite::isHashedName("page.0123456789a.js"));
    EXPECT_FALSE(StaticSite::isHashedName("page0123456789ab.js"));
    EXPECT_FALSE(StaticSite::isHashedName("index.html"));
    EXPECT_EQ(StaticSite::contentTypeOf("a.js"), "application/javascript; charset=utf-8");
    // An unknown extension and a missing one both fall back to the type for plain bytes.
    EXPECT_EQ(StaticSite::contentTypeOf("a.data"), "application/octet-stream");
    EXPECT_EQ(StaticSite::contentTypeOf("noextension"), "application/octet-stream");
}

} // namespace
} // namespace kd::backend
