// Measures frame pacing: starts the framework exactly as the game does,
// presents empty frames and reports the intervals between presents.
//
//   pacing [frames] [--headless]
//
// frames defaults to 300. --headless picks the dummy video driver with the
// software renderer and silent audio, for machines without a display.
#include "config.hpp"
#include "headless.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static double percentile(const std::vector<double>& sorted, double p) {
    // Nearest rank: the smallest interval that p of all intervals do not exceed.
    size_t rank = (size_t)(p * (double)sorted.size() + 0.999999);
    if (rank < 1) rank = 1;
    if (rank > sorted.size()) rank = sorted.size();
    return sorted[rank - 1];
}

int main(int argc, char** argv) {
    long frames = 300;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--headless") == 0) {
            testing_support::HeadlessDrivers headless;
            continue;
        }
        char* end = nullptr;
        frames = std::strtol(argv[i], &end, 10);
        if (*argv[i] == '\0' || *end != '\0' || frames < 1 || frames > 1000000) {
            std::fprintf(stderr, "usage: %s [frames 1..1000000] [--headless]\n", argv[0]);
            return 2;
        }
    }

    if (PLIM_Init(cfg) != 0) {
        PLIM_Quit();
        return 1;
    }
    std::vector<double> ms;
    ms.reserve((size_t)frames);
    const double ticks_per_ms = (double)SDL_GetPerformanceFrequency() / 1000.0;
    Uint64 last = SDL_GetPerformanceCounter();
    for (long i = 0; i < frames; i++) {
        PLIM_CycleEvents();
        if (PLIM_ShouldQuit()) break;
        PLIM_DrawBegin();
        PLIM_DrawEnd();
        Uint64 now = SDL_GetPerformanceCounter();
        ms.push_back((double)(now - last) / ticks_per_ms);
        last = now;
    }
    uint64_t presented = PLIM_GetTick();
    PLIM_Quit();
    if (ms.empty()) {
        std::printf("no frames measured\n");
        return 1;
    }

    double total = 0;
    for (double v : ms) total += v;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    std::printf("frames %zu (presented %llu), period %u ms\n", ms.size(),
                (unsigned long long)presented, 1000u / cfg.target_fps);
    std::printf("interval ms: median %.3f  p99 %.3f  max %.3f  min %.3f  mean %.3f\n",
                percentile(sorted, 0.5), percentile(sorted, 0.99), sorted.back(), sorted.front(),
                total / (double)ms.size());
    std::printf("rate: %.2f frames per second\n", 1000.0 * (double)ms.size() / total);
    return 0;
}
