// The desktop's side of the web page's test: plays the real game headless
// (the dummy video driver and SDL's software renderer, the renderer the page
// draws with) in a window of the page's canvas size, follows a plan of key
// presses, and writes the frames the plan names, as the page's test reads
// them back from its canvas.
//
//   webref PLAN OUTDIR [--size WxH] [--map PATH | --campaign [--pack PATH] [--user DIR]]
//
// --campaign plays the campaign as the installed game starts it (the pack
// res/pack.json unless --pack names another), with the records, the
// settings and the best runs' replays in DIR (none are kept without
// --user), as the page keeps them in the browser's storage.
//
// PLAN has one step per line, "TICK dump" or "TICK down KEY" / "TICK up KEY"
// with KEY one of SDL's scancode names (Space, Left, Right, R, F1, Escape);
// '#' starts a comment. A step happens right after the frame that makes
// PLIM_GetTick() equal TICK is presented, so what it presses is seen by the
// next update: the page's test acts at the same point, as that frame reaches
// the canvas. "dump" writes OUTDIR/frame-TICK.rgba: the window's pixels, 4
// bytes each (red, green, blue, 255), row after row.
//
// The last line of output is the frame work: update, draw and present of one
// frame, unpaced, as a median and a mean in milliseconds.
//
// Exit code 0, 1 when the game or a file failed (said why), 2 on bad
// arguments or a bad plan.
#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Campaign.hpp"
#include "event_push.hpp"
#include "Run.hpp"
#include "RunHooks.hpp"
#include "headless.hpp"
#include "plim.h"
#include "plim_testing.h"

namespace {

enum class Action { Dump, Down, Up };

struct Step {
    uint64_t tick;
    Action action;
    SDL_Scancode key;
};

int usage() {
    std::fprintf(stderr, "usage: webref PLAN OUTDIR [--size WxH] [--map PATH | --campaign [--pack PATH] "
                         "[--user DIR]]\n");
    return 2;
}

// Steps sorted by tick, in file order within a tick; false after a message.
bool read_plan(const char* path, std::vector<Step>* steps) {
    FILE* f = std::fopen(path, "r");
    if (!f) {
        std::fprintf(stderr, "webref: cannot read %s: %s\n", path, std::strerror(errno));
        return false;
    }
    char line[256];
    int number = 0;
    bool ok = true;
    while (ok && std::fgets(line, sizeof line, f)) {
        ++number;
        if (char* hash = std::strchr(line, '#')) *hash = '\0';
        unsigned long long tick = 0;
        char what[16] = "", key[32] = "";
        const int n = std::sscanf(line, "%llu %15s %31s", &tick, what, key);
        if (n <= 0) continue;
        Step step{tick, Action::Dump, SDL_SCANCODE_UNKNOWN};
        if (n == 2 && std::strcmp(what, "dump") == 0) {
            step.action = Action::Dump;
        } else if (n == 3 && (std::strcmp(what, "down") == 0 || std::strcmp(what, "up") == 0)) {
            step.action = what[0] == 'd' ? Action::Down : Action::Up;
            step.key = SDL_GetScancodeFromName(key);
            ok = step.key != SDL_SCANCODE_UNKNOWN;
        } else {
            ok = false;
        }
        if (ok && tick == 0) ok = false;  // nothing is presented before tick 1
        if (!ok) std::fprintf(stderr, "webref: %s:%d: not a step: %s", path, number, line);
        steps->push_back(step);
    }
    std::fclose(f);
    std::stable_sort(steps->begin(), steps->end(),
                     [](const Step& a, const Step& b) { return a.tick < b.tick; });
    return ok;
}

bool dump(const std::string& dir, uint64_t tick, int w, int h) {
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    // ABGR8888 is red, green, blue, alpha in memory on a little-endian
    // machine: the byte order of a canvas's image data.
    if (SDL_RenderReadPixels(plim_testing_renderer(), nullptr, SDL_PIXELFORMAT_ABGR8888, pixels.data(),
                             w * 4) < 0) {
        std::fprintf(stderr, "webref: reading frame %llu: %s\n", (unsigned long long)tick, SDL_GetError());
        return false;
    }
    const std::string path = dir + "/frame-" + std::to_string(tick) + ".rgba";
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
    if (f && std::fclose(f) != 0) return false;
    if (!ok) std::fprintf(stderr, "webref: cannot write %s\n", path.c_str());
    return ok;
}

// Times each frame and carries out the steps after it is presented.
class Plan : public RunHooks {
public:
    int code = 0;
    std::vector<double> work;  // ms per frame: update, draw, present

    Plan(const std::vector<Step>& steps, const std::string& out, int width, int height)
        : steps_(steps), out_(out), width_(width), height_(height),
          per_ms_(static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0) {}

    void beforeUpdate(Game&) override { start_ = SDL_GetPerformanceCounter(); }

    void frameEnd(Game&) override {
        work.push_back(static_cast<double>(SDL_GetPerformanceCounter() - start_) / per_ms_);
        const uint64_t tick = PLIM_GetTick();
        for (; next_ < steps_.size() && steps_[next_].tick <= tick; ++next_) {
            const Step& s = steps_[next_];
            if (s.action == Action::Dump) {
                if (!dump(out_, tick, width_, height_)) code = 1;
            } else {
                testing_support::push_key(s.action == Action::Down ? SDL_KEYDOWN : SDL_KEYUP, s.key);
            }
        }
    }

    // The plan is over, or a frame could not be written.
    bool updated(Game&) override { return code != 0 || next_ == steps_.size(); }

private:
    const std::vector<Step>& steps_;
    const std::string out_;
    const int width_, height_;
    const double per_ms_;
    Uint64 start_ = 0;
    size_t next_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const char* plan_path = argv[1];
    const std::string out = argv[2];
    int width = 256, height = 256;
    const char* map = "res/map.tmj";
    bool campaign_mode = false;
    const char* pack = "res/pack.json";
    const char* user = nullptr;
    for (int i = 3; i < argc; i++) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1 ||
                width > 8192 || height > 8192)
                return usage();
        } else if (std::strcmp(argv[i], "--map") == 0 && i + 1 < argc) {
            map = argv[++i];
        } else if (std::strcmp(argv[i], "--campaign") == 0) {
            campaign_mode = true;
        } else if (std::strcmp(argv[i], "--pack") == 0 && i + 1 < argc) {
            pack = argv[++i];
        } else if (std::strcmp(argv[i], "--user") == 0 && i + 1 < argc) {
            user = argv[++i];
        } else {
            return usage();
        }
    }
    std::vector<Step> steps;
    if (!read_plan(plan_path, &steps)) return 2;
    if (steps.empty()) {
        std::fprintf(stderr, "webref: %s has no step\n", plan_path);
        return 2;
    }

    testing_support::HeadlessDrivers headless;
    Plan plan(steps, out, width, height);
    Campaign campaign;
    if (campaign_mode) {
        if (campaign.open(pack) != 0) return 1;
        const std::string dir = user ? std::string(user) + "/" : "";
        campaign.keep(user ? (dir + "records.json").c_str() : nullptr,
                      user ? (dir + "settings.json").c_str() : nullptr,
                      user ? (dir + "replays").c_str() : nullptr);
    }
    {
        // The campaign's hooks come first, as in the game's own run.
        Run run(campaign_mode ? static_cast<RunHooks*>(&campaign) : &plan);
        if (campaign_mode) {
            run.add(&plan);
            campaign.configure(run.game, 0, false);
        } else {
            run.game.map_path = map;
        }
        if (run.start() != 0) return 1;
        if (campaign_mode) campaign.started(run.game);
        plim_testing_unpace();
        SDL_SetWindowSize(plim_testing_window(), width, height);
        run.play();
        if (plan.code == 0 && !run.stopped_by_hook) {
            std::fprintf(stderr, "webref: the game ended at tick %llu, before the plan did\n",
                         (unsigned long long)PLIM_GetTick());
            plan.code = 1;
        }
    }
    const int code = plan.code;
    std::vector<double>& work = plan.work;
    if (code == 0 && !work.empty()) {
        double total = 0;
        for (double v : work) total += v;
        std::sort(work.begin(), work.end());
        std::printf("frame work: median %.3f ms, mean %.3f ms over %zu frames at %dx%d\n",
                    work[work.size() / 2], total / static_cast<double>(work.size()), work.size(), width,
                    height);
    }
    return code;
}
