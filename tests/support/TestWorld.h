// A small fixture world for tests: a fresh active scene whose log lines are kept, stepped frame by frame.
#pragma once

#include "engine/scene/Scene.h"
#include "game/core/MessageManager.h"

#include <memory>
#include <string>
#include <vector>

namespace kd::test {

/// One scene for one test; frames are stepped at 1/60 s unless told otherwise.
class TestWorld {
public:
    explicit TestWorld(std::uint64_t seed = 1) : scene(std::make_unique<Scene>(seed)) {
        SharedServices::BeginApplication();
        scene->makeActive();
        scene->log().addSink([this](LogLevel level, const std::string& text) {
            logs.push_back({level, text});
        });
    }
    ~TestWorld() { scene.reset(); }

    /// Steps `count` frames of `seconds` real time each.
    void step(int count = 1, double seconds = 1.0 / 60.0) {
        for (int i = 0; i < count; ++i)
            scene->step(seconds);
    }
    /// How many kept log lines at `level` contain `text`.
    int countLogs(LogLevel level, const std::string& text) const {
        int n = 0;
        for (const auto& [l, t] : logs)
            n += (l == level && t.find(text) != std::string::npos) ? 1 : 0;
        return n;
    }

    std::unique_ptr<Scene> scene;
    std::vector<std::pair<LogLevel, std::string>> logs;
};

} // namespace kd::test
