// Road groups as templates: objects from the registered templates, or markers until those exist.
#include "game/world/RoadGroupTemplates.h"
#include "support/TestWorld.h"

#include "engine/render/SpriteRenderer.h"

#include <gtest/gtest.h>

namespace {

using kd::RoadGroup;
using kd::RoadObject;
using kd::RoadObjectType;

const RoadGroup Mixed{"mixed",
                      {{RoadObjectType::Traffic, -1.8f, 3.0f, true},
                       {RoadObjectType::Traffic, 0.6f, 9.0f, false},
                       {RoadObjectType::Jewel, -0.6f, 1.0f, true},
                       {RoadObjectType::Fuel, 1.8f, 13.0f, true},
                       {RoadObjectType::Invincibility, 0.25f, 7.0f, true}}};

TEST(RoadGroupTemplatesTest, WithoutObjectTemplatesEachObjectIsAMarkerWithItsNameTagAndPlace) {
    kd::test::TestWorld world;
    const kd::Template recipe = kd::MakeRoadGroupTemplate(Mixed);
    kd::GameObject& group = world.scene->instantiate(recipe);
    EXPECT_EQ(group.name(), "mixed");
    ASSERT_EQ(group.children().size(), Mixed.objects.size());
    const char* names[] = {"Traffic", "Traffic", "Jewel", "Fuel", "Invincibility"};
    const char* tags[] = {"NormalCar", "NormalCar", "Jewel", "Fuel", "Invincibility"};
    const float turns[] = {0.0f, 180.0f, 0.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < Mixed.objects.size(); ++i) {
        SCOPED_TRACE(i);
        const kd::GameObject& marker = *group.children()[i];
        EXPECT_EQ(marker.name(), names[i]);
        EXPECT_EQ(marker.tag(), tags[i]);
        EXPECT_EQ(marker.transform().localPosition(),
                  (kd::Vec3{Mixed.objects[i].x, Mixed.objects[i].y, 0.0f}));
        EXPECT_FLOAT_EQ(marker.transform().localEulerZ(), turns[i]);
        EXPECT_NE(marker.getComponent<kd::SpriteRenderer>(), nullptr);
    }
}

TEST(RoadGroupTemplatesTest, RegisteredObjectTemplatesAreUsedAtTheObjectsPlace) {
    kd::test::TestWorld world;
    std::vector<std::string> built;
    for (const char* path :
         {"Road/Traffic", "Road/TrafficDown", "Road/Jewel", "Road/Fuel", "Road/Invincibility"}) {
        world.scene->templates().add(path,
                                     kd::Template{path, [&built, path](kd::GameObject& root) {
                                                      built.push_back(path);
                                                      root.transform().setLocalPosition({9.0f, 9.0f, 0.3f});
                                                  }});
    }
    const kd::Template recipe = kd::MakeRoadGroupTemplate(Mixed);
    kd::GameObject& group = world.scene->instantiate(recipe);
    EXPECT_EQ(built, (std::vector<std::string>{"Road/Traffic", "Road/TrafficDown", "Road/Jewel", "Road/Fuel",
                                               "Road/Invincibility"}));
    ASSERT_EQ(group.children().size(), Mixed.objects.size());
    for (std::size_t i = 0; i < Mixed.objects.size(); ++i) {
        EXPECT_EQ(group.children()[i]->transform().localPosition(),
                  (kd::Vec3{Mixed.objects[i].x, Mixed.objects[i].y, 0.3f}))
            << "x and y from the group, depth from the object's own template";
    }
}

TEST(RoadGroupTemplatesTest, RegistersOneTemplatePerGroupInFileOrder) {
    kd::TemplateLibrary library;
    const std::vector<RoadGroup> groups{{"same", {}}, {"same", {}}, {"other", {}}};
    const auto registered = kd::RegisterRoadGroupTemplates(library, groups);
    ASSERT_EQ(registered.size(), 3u);
    EXPECT_EQ(registered[0], library.find("RoadGroups/0"));
    EXPECT_EQ(registered[1], library.find("RoadGroups/1")) << "groups of the same name stay apart";
    EXPECT_NE(registered[0], registered[1]);
    EXPECT_EQ(registered[2]->name, "other");
}

} // namespace
