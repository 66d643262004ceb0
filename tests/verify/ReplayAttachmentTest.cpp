// The backend client sends the provider's attributes with a logged event, never in place of its own.
#include "engine/services/BackendClient.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kd {
namespace {

// Keeps the body of every request it is given; answers nothing.
class Capture final : public BackendTransport {
public:
    explicit Capture(std::vector<std::string>& bodies) : _bodies(bodies) {}
    void start(BackendRequest request, Completion) override { _bodies.push_back(request.body); }

private:
    std::vector<std::string>& _bodies;
};

TEST(ReplayAttachment, ProviderAttributesGoWithTheEvent) {
    std::vector<std::string> bodies;
    BackendClient client(std::make_unique<Capture>(bodies));
    client.logEvent("SUBMIT_SCORE", "SCORE", "130", {});
    std::vector<std::string> askedFor;
    client.setAttributeProvider([&](const std::string& key) {
        askedFor.push_back(key);
        return std::map<std::string, std::string>{{"REPLAY", "cmVwbGF5"}, {"SCORE", "999999"}};
    });
    client.logEvent("SUBMIT_SCORE", "SCORE", "130", {});
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(bodies[0])["attributes"], (nlohmann::json{{"SCORE", "130"}}));
    EXPECT_EQ(nlohmann::json::parse(bodies[1])["attributes"],
              (nlohmann::json{{"SCORE", "130"}, {"REPLAY", "cmVwbGF5"}}));
    EXPECT_EQ(askedFor, std::vector<std::string>{"SUBMIT_SCORE"});
}

} // namespace
} // namespace kd
