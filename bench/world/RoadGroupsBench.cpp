// Parse time of the shipped road-groups file: the JSON document's full check (the way every file was read
// before) against the one-pass reader ParseRoadGroups now uses for plain files. Both run in the same process
// on the same text; the last line gives the document check's time as a multiple of the reader's, a figure
// that holds on a loaded machine where the absolute times do not.
#include "game/world/RoadGroupsReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

const std::string& shippedText() {
    static const std::string text = [] {
        std::ifstream in(KD_SOURCE_DIR "/assets/road_groups.json", std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }();
    return text;
}

void BM_DocumentCheck(benchmark::State& state) {
    const std::string& text = shippedText();
    for (auto _ : state)
        benchmark::DoNotOptimize(kd::ParseRoadGroupsDocument(text, "road_groups.json"));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DocumentCheck);

void BM_PlainReader(benchmark::State& state) {
    const std::string& text = shippedText();
    for (auto _ : state) {
        auto groups = kd::ReadPlainRoadGroups(text);
        if (!groups) state.SkipWithError("the shipped file is not read by the one-pass reader");
        benchmark::DoNotOptimize(groups);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_PlainReader);

// Keeps each benchmark's CPU time per iteration beside the usual console output.
class Recorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.iterations > 0) perIteration[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    std::map<std::string, double> perIteration;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    const auto document = recorder.perIteration.find("BM_DocumentCheck");
    const auto plain = recorder.perIteration.find("BM_PlainReader");
    if (document != recorder.perIteration.end() && plain != recorder.perIteration.end() && plain->second > 0)
        std::printf("document check / one-pass reader: %.1fx the time (%zu bytes)\n",
                    document->second / plain->second, shippedText().size());
    benchmark::Shutdown();
    return 0;
}
