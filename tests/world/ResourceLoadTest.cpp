// Templates by resource name under their two folders.
#include "game/world/ResourceLoad.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

namespace {

TEST(ResourceLoadTest, LooksNamesUpUnderTheirFolders) {
    kd::test::TestWorld world;
    world.scene->templates().add("Stage/GetScore01", kd::Template{"GetScore01", {}});
    world.scene->templates().add("Effects/Effect_Collision", kd::Template{"Effect_Collision", {}});

    EXPECT_EQ(ResourceLoad::GetObject("GetScore01"), world.scene->templates().find("Stage/GetScore01"));
    EXPECT_EQ(ResourceLoad::GetEffectObject("Effect_Collision"),
              world.scene->templates().find("Effects/Effect_Collision"));
    EXPECT_EQ(ResourceLoad::GetObject("Effect_Collision"), nullptr) << "each operation has its own folder";
    EXPECT_EQ(ResourceLoad::GetEffectObject("GetScore01"), nullptr);
    EXPECT_EQ(ResourceLoad::GetObject("GetScore09"), nullptr);
    EXPECT_EQ(ResourceLoad::GetObject(""), nullptr);
    EXPECT_EQ(ResourceLoad::GetEffectObject(""), nullptr);
}

} // namespace
