// Press edges of buttons 0..4 across game updates, fed by real key events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config.hpp"
#include "event_push.hpp"
#include "input.hpp"
#include "support.hpp"

using testing_support::push_key;

namespace {

class Input : public testing_support::FrameworkStarted {
protected:
    // One game update: drain events, then advance the tracker.
    static void update() {
        PLIM_CycleEvents();
        input_update();
    }
    static char state(uint32_t p) {
        int up = input_up(p), down = input_down(p), pressed = input_pressed(p);
        if (up + down + pressed != 1) return '?';
        return up ? 'U' : down ? 'D' : 'P';
    }
};

const SDL_Scancode KEYS[5] = {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN,
                              SDL_SCANCODE_SPACE};

}  // namespace

TEST_F(Input, EdgesPerUpdate) {
    // Each step lists the key changes before one update ('d' down, 'u' up);
    // the expected state after it: U up, P pressed, D down.
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        std::string states;
    } cases[] = {
        {"held for three updates", {"d", "", "", "u", ""}, "PDDUU"},
        {"press and release between updates", {"du", ""}, "UU"},
        {"release and press between updates", {"d", "", "ud", ""}, "PDDD"},
        {"pressed once, released at once", {"d", "u", "d", "u"}, "PUPU"},
        {"released while pressed, pressed again", {"d", "ud", "u"}, "PDU"},
    };
    for (uint32_t p = 0; p < 5; ++p) {
        for (const auto& c : cases) {
            std::string got;
            for (const auto& step : c.steps) {
                for (char k : step) push_key(k == 'd' ? SDL_KEYDOWN : SDL_KEYUP, KEYS[p]);
                update();
                got += state(p);
                for (uint32_t other = 0; other < 5; ++other) {
                    if (other != p) {
                        EXPECT_EQ(state(other), 'U') << c.name << ": position " << other;
                    }
                }
            }
            EXPECT_EQ(got, c.states) << c.name << " at position " << p;
            // Leave the key up and the tracker settled for the next case.
            push_key(SDL_KEYUP, KEYS[p]);
            update();
        }
    }
}

TEST_F(Input, OnlyTheFirstFiveAreTracked) {
    testing_support::LogCapture log;
    push_key(SDL_KEYDOWN, SDL_SCANCODE_C);  // button 5
    testing_support::push_mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10);
    update();
    update();
    for (uint32_t p : {5u, 6u, 7u, 9u, UINT32_MAX}) {
        EXPECT_EQ(input_pressed(p), 0) << p;
        EXPECT_EQ(input_down(p), 0) << p;
        EXPECT_EQ(input_up(p), 0) << p;
    }
    for (uint32_t p = 0; p < 5; ++p) EXPECT_EQ(input_up(p), 1) << p;
    EXPECT_TRUE(log.lines().empty()) << log.joined();
}
