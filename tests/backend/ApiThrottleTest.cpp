// Throttling of failed sign-ins per user name and per client address, through Api::handle.
#include "ApiFixture.h"

#include <gtest/gtest.h>

namespace kd::backend::test {
namespace {

using nlohmann::json;

class ThrottleTest : public ApiFixture {
protected:
    Response signIn(const std::string& userName, const std::string& password,
                    const std::string& address = "10.0.0.1") {
        return api().handle(post("/v1/auth/authenticate", {{"userName", userName}, {"password", password}},
                                 std::nullopt, address));
    }
    static std::string retryAfter(const Response& response) {
        for (const auto& [name, value] : response.headers)
            if (name == "Retry-After") return value;
        return "(none)";
    }
};

TEST_F(ThrottleTest, RepeatedFailuresOfANameBackOffExponentially) {
    registerPlayer("Boband", "Bob");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(signIn("Boband", "wrong").status, 401) << i;

    // Past the free failures even the right password waits: the check comes before any hashing.
    const Response blocked = signIn("Boband", "Bobandpw");
    EXPECT_EQ(blocked.status, 429);
    EXPECT_EQ(bodyOf(blocked), errorRecord("DETAILS", "THROTTLED"));
    EXPECT_EQ(retryAfter(blocked), "1");

    advance(1);
    EXPECT_EQ(signIn("Boband", "wrong").status, 401);
    EXPECT_EQ(retryAfter(signIn("Boband", "Bobandpw")), "2");
    advance(2);
    EXPECT_EQ(signIn("Boband", "wrong").status, 401);
    EXPECT_EQ(retryAfter(signIn("Boband", "Bobandpw")), "4");
    advance(4);
    EXPECT_EQ(signIn("Boband", "Bobandpw").status, 200);
    // A success clears the name's failures.
    EXPECT_EQ(signIn("Boband", "wrong").status, 401);
    EXPECT_EQ(signIn("Boband", "Bobandpw").status, 200);
}

// A name's failures count per address: the guessing address waits up to the cap, while the owner signs in
// from elsewhere at once, however long the guessing goes on.
TEST_F(ThrottleTest, WaitsAreCappedSoTheOwnerIsNeverLockedOut) {
    registerPlayer("Boband", "Bob");
    int longest = 0;
    for (int i = 0; i < 40; ++i) {
        const Response response = signIn("Boband", "wrong", "10.0.0.7");
        if (response.status == 429) {
            longest = std::max(longest, std::stoi(retryAfter(response)));
            advance(std::stoi(retryAfter(response)));
        }
        EXPECT_EQ(signIn("Boband", "Bobandpw", "10.9.9.9").status, 200) << i;
    }
    EXPECT_EQ(longest, 300);
    EXPECT_EQ(signIn("Boband", "wrong", "10.0.0.7").status, 401);
    EXPECT_EQ(retryAfter(signIn("Boband", "Bobandpw", "10.0.0.7")), "300");
}

// One address guessing a name over twelve minutes, a guess whenever it may: the owner at another address
// is never kept out, and the guesser gets only a few tries.
TEST_F(ThrottleTest, AGuesserElsewhereNeverKeepsTheOwnerOut) {
    registerPlayer("Boband", "Bob");
    int guesses = 0;
    for (int second = 0; second < 12 * 60; ++second) {
        const Response guess = signIn("Boband", "guess" + std::to_string(second), "203.0.113.5");
        if (guess.status == 401) ++guesses;
        if (second % 60 == 0) {
            const Response owner = signIn("Boband", "Bobandpw", "198.51.100.1");
            EXPECT_EQ(owner.status, 200) << "at " << second << " s: " << owner.body;
        }
        advance(1);
    }
    EXPECT_GE(guesses, 10);
    EXPECT_LE(guesses, 16);
}

TEST_F(ThrottleTest, ThrottledAttemptsDoNotExtendTheWait) {
    registerPlayer("Boband", "Bob");
    for (int i = 0; i < 5; ++i)
        signIn("Boband", "wrong");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(retryAfter(signIn("Boband", "wrong")), "1");
    advance(1);
    EXPECT_EQ(signIn("Boband", "Bobandpw").status, 200);
}

TEST_F(ThrottleTest, FailuresFromOneAddressThrottleThatAddressOnly) {
    registerPlayer("Owner", "Owner");
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(signIn("guess" + std::to_string(i), "x", "192.0.2.7").status, 401);
    const Response fromAttacker = signIn("Owner", "Ownerpw", "192.0.2.7");
    EXPECT_EQ(fromAttacker.status, 429);
    EXPECT_EQ(retryAfter(fromAttacker), "1");
    EXPECT_EQ(signIn("Owner", "Ownerpw", "198.51.100.1").status, 200);
}

TEST_F(ThrottleTest, FailuresAreForgottenAfterAQuietHour) {
    registerPlayer("Boband", "Bob");
    for (int i = 0; i < 5; ++i)
        signIn("Boband", "wrong");
    advance(3601);
    // The count restarts: five more free failures before any wait.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(signIn("Boband", "wrong").status, 401) << i;
    EXPECT_EQ(signIn("Boband", "Bobandpw").status, 200);
}

} // namespace
} // namespace kd::backend::test
