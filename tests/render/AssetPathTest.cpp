// Asset paths resolve to the same text as std::filesystem's `asset folder / path`, absolute ones as given.
#include "engine/render/Assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(AssetPath, ResolvesAsTheAssetFolderJoinedWithThePath) {
    const std::filesystem::path folder(kd::assetDirectory());
    const char* paths[] = {
        "logo_badge.svg", "cars/player.svg", "./fonts/LeagueSpartan.ttf", "../outside.png", "",
        "a//b.svg",       "trailing/"};
    for (const char* path : paths)
        EXPECT_EQ(kd::resolveAssetPath(path), (folder / path).string()) << "'" << path << "'";
    for (const char* path : {"/tmp/x.svg", "/", "//net/a.png"})
        EXPECT_EQ(kd::resolveAssetPath(path), path);
}

} // namespace
