// menuprobe [seconds]: opens the binding window as F1 would, leaves it idle
// for the given time (3 s by default) and prints the process's CPU time over
// that wall time, in per cent of one core. The same wait with the window
// closed is measured first, as a baseline for what SDL and the audio thread
// cost anyway.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

#include "config.hpp"
#include "event_push.hpp"

namespace {

double cpu_seconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);  // every thread of the process
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double wall_seconds() { return SDL_GetTicks64() / 1000.0; }

struct Sample {
    double wall, cpu;
    double percent() const { return wall > 0 ? 100.0 * cpu / wall : 0.0; }
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    if (seconds <= 0 || seconds > 600) {
        std::fprintf(stderr, "usage: menuprobe [seconds, 0 < s <= 600]\n");
        return 2;
    }
    Uint32 ms = (Uint32)(seconds * 1000);

    if (PLIM_Init(cfg) != 0) {
        PLIM_Quit();
        return 1;
    }
    SDL_Log("video %s", SDL_GetCurrentVideoDriver());

    Sample idle{wall_seconds(), cpu_seconds()};
    SDL_Delay(ms);
    idle = {wall_seconds() - idle.wall, cpu_seconds() - idle.cpu};

    testing_support::DelayedKey escape(ms, SDL_SCANCODE_ESCAPE); // closes the binding window
    if (!escape.armed()) {
        SDL_Log("%s", SDL_GetError());
        PLIM_Quit();
        return 1;
    }
    testing_support::push_key(SDL_KEYDOWN, SDL_SCANCODE_F1);
    Sample menu{wall_seconds(), cpu_seconds()};
    PLIM_CycleEvents();
    menu = {wall_seconds() - menu.wall, cpu_seconds() - menu.cpu};

    std::printf("idle      %.2f s wall, %.3f s cpu: %5.1f%% of one core\n", idle.wall, idle.cpu, idle.percent());
    std::printf("bind menu %.2f s wall, %.3f s cpu: %5.1f%% of one core\n", menu.wall, menu.cpu, menu.percent());
    PLIM_Quit();
    return 0;
}
