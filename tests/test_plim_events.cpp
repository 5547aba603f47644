// SDL events outside the binding window: logical buttons, mouse positions,
// quit, and the button queries and bindings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config.hpp"
#include "event_push.hpp"
#include "plim_internal.h"
#include "support.hpp"

using testing_support::LogCapture;
using testing_support::poll_all;
using testing_support::push_key;
using testing_support::push_motion;
using testing_support::push_mouse_button;

namespace {

// Checks how queued SDL input becomes framework events and button state. The push helpers put
// input into the queue, and nothing takes effect until poll_all(), PLIM_PollEvent() or
// PLIM_CycleEvents() takes it out. Results are then read from the returned records, from the held
// flags in plim.input, or through the query calls. Held flags, bindings and the mouse position
// live in the shared plim state and carry over between the cases of a test, so the loops either
// reset them or compare with a copy taken before.
class Events : public testing_support::FrameworkStarted {};

// What a key case compares; positions are left out because keys carry none.
struct Seen {
    PLIM_EventType type;
    uint32_t button;
};

// Builds the failure text, with event types as their numeric values and "none" for an empty list.
std::string describe(const std::vector<PLIM_Event>& got) {
    std::string s;
    for (const auto& e : got) s += "(" + std::to_string(e.type) + "," + std::to_string(e.button) + ")";
    return s.empty() ? "none" : s;
}

}  // namespace

// By default the left, right, up and down arrows, space and C drive buttons 0 to 5 in that order.
TEST_F(Events, KeysBecomeButtonEvents) {
    const PLIM_EventType DOWN = PLIM_EVENT_BUTTON_DOWN, UP = PLIM_EVENT_BUTTON_UP;
    struct Key {
        Uint32 type;
        SDL_Scancode sc;
        Uint8 repeat;
    };
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::vector<Seen> events;
        // With -1 no button number matches, so the check expects every button to be up.
        int held;  // the one button left held, or -1
    } cases[] = {
        {"press", {{SDL_KEYDOWN, SDL_SCANCODE_LEFT, 0}}, {{DOWN, 0}}, 0},
        {"repeats dropped",
         {{SDL_KEYDOWN, SDL_SCANCODE_LEFT, 0}, {SDL_KEYDOWN, SDL_SCANCODE_LEFT, 1},
          {SDL_KEYDOWN, SDL_SCANCODE_LEFT, 1}},
         {{DOWN, 0}},
         0},
        {"press and release",
         {{SDL_KEYDOWN, SDL_SCANCODE_LEFT, 0}, {SDL_KEYUP, SDL_SCANCODE_LEFT, 0}},
         {{DOWN, 0}, {UP, 0}},
         -1},
        {"every default key",
         {{SDL_KEYDOWN, SDL_SCANCODE_RIGHT, 0}, {SDL_KEYDOWN, SDL_SCANCODE_UP, 0},
          {SDL_KEYDOWN, SDL_SCANCODE_DOWN, 0}, {SDL_KEYDOWN, SDL_SCANCODE_SPACE, 0},
          {SDL_KEYUP, SDL_SCANCODE_RIGHT, 0}, {SDL_KEYUP, SDL_SCANCODE_UP, 0},
          {SDL_KEYUP, SDL_SCANCODE_DOWN, 0}, {SDL_KEYUP, SDL_SCANCODE_SPACE, 0},
          {SDL_KEYDOWN, SDL_SCANCODE_C, 0}},
         {{DOWN, 1}, {DOWN, 2}, {DOWN, 3}, {DOWN, 4}, {UP, 1}, {UP, 2}, {UP, 3}, {UP, 4}, {DOWN, 5}},
         5},
        {"unbound keys dropped",
         {{SDL_KEYDOWN, SDL_SCANCODE_A, 0}, {SDL_KEYUP, SDL_SCANCODE_A, 0},
          {SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, 0}},
         {},
         -1},
        {"release without press",
         {{SDL_KEYUP, SDL_SCANCODE_UP, 0}},
         {{UP, 2}},
         -1},
    };
    for (const auto& c : cases) {
        // Some cases end with a key still down, so the flags are cleared before the next one.
        for (bool& held : plim.input) held = false;
        for (const auto& k : c.keys) push_key(k.type, k.sc, k.repeat);
        std::vector<PLIM_Event> got = poll_all();

        // Fatal, because the loop below indexes the expected events by the number received.
        ASSERT_EQ(got.size(), c.events.size()) << c.name << ": got " << describe(got);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type, c.events[i].type) << c.name << " #" << i;
            EXPECT_EQ(got[i].button, c.events[i].button) << c.name << " #" << i;
        }
        // Goes through all buttons, so a key that also set a wrong one is caught.
        for (int b = 0; b < PLIM_BUTTON_COUNT; ++b)
            EXPECT_EQ(PLIM_ButtonDown(b), b == c.held) << c.name << ": button " << b;
    }
}

TEST_F(Events, MouseButtonsAndMotionInDisplayPixels) {
    // As after a frame in an 800 x 600 window: picture scaled 2x at (144, 44).
    plim.scale = 2.0f;
    plim.off_x = 144;
    plim.off_y = 44;
    struct Case {
        const char* name;
        Uint32 sdl_type;
        Uint8 sdl_button;
        int wx, wy;
        // The extra mouse buttons give no event, but the position they carry is still taken over.
        bool gives_event;
        // For cases without an event, type and button are fillers that are not compared with a
        // record.
        PLIM_EventType type;
        uint32_t button;
        int x, y;       // display pixels
        int held;       // expected held flag of `button` afterwards, -1: not checked
    } cases[] = {
        {"left press", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 300, 100, true, PLIM_EVENT_BUTTON_DOWN, 6, 78, 28, 1},
        {"left release", SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 146, 46, true, PLIM_EVENT_BUTTON_UP, 6, 1, 1, 0},
        {"middle press", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 145, 45, true, PLIM_EVENT_BUTTON_DOWN, 7, 0, 0, 1},
        {"right press in the bar", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 141, 44, true, PLIM_EVENT_BUTTON_DOWN, 8, -1, 0, 1},
        {"right release", SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 656, 556, true, PLIM_EVENT_BUTTON_UP, 8, 256, 256, 0},
        {"x1 press", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 200, 300, false, PLIM_EVENT_QUIT, 0, 28, 128, -1},
        {"x2 release", SDL_MOUSEBUTTONUP, SDL_BUTTON_X2, 400, 60, false, PLIM_EVENT_QUIT, 0, 128, 8, -1},
        {"motion", SDL_MOUSEMOTION, 0, 399, 301, true, PLIM_EVENT_MOUSE_MOVE, 0, 127, 128, -1},
    };
    for (const auto& c : cases) {
        if (c.sdl_type == SDL_MOUSEMOTION)
            push_motion(c.wx, c.wy);
        else
            push_mouse_button(c.sdl_type, c.sdl_button, c.wx, c.wy);
        bool before[PLIM_BUTTON_COUNT];
        // Cases build on each other, a release following its press, so the flags are compared with
        // this copy rather than with all up.
        for (int b = 0; b < PLIM_BUTTON_COUNT; ++b) before[b] = plim.input[b];

        std::vector<PLIM_Event> got = poll_all();

        ASSERT_EQ(got.size(), c.gives_event ? 1u : 0u) << c.name << ": got " << describe(got);
        if (c.gives_event) {
            EXPECT_EQ(got[0].type, c.type) << c.name;
            // The button of a motion event is left unchecked.
            if (c.type != PLIM_EVENT_MOUSE_MOVE) {
                EXPECT_EQ(got[0].button, c.button) << c.name;
            }
            EXPECT_EQ(got[0].x, c.x) << c.name;
            EXPECT_EQ(got[0].y, c.y) << c.name;
        }
        // A start value that no case expects, so a call that wrote nothing would be noticed.
        int mx = -99, my = -99;
        PLIM_MousePosition(&mx, &my);
        EXPECT_EQ(mx, c.x) << c.name << ": mouse x";
        EXPECT_EQ(my, c.y) << c.name << ": mouse y";
        for (int b = 0; b < PLIM_BUTTON_COUNT; ++b) {
            // Only the button named by the case may change; others, and those of unchecked cases,
            // must keep their earlier state.
            bool want = (c.held >= 0 && (uint32_t)b == c.button) ? c.held == 1 : before[b];
            EXPECT_EQ(plim.input[b], want) << c.name << ": button " << b;
        }
    }
}

TEST_F(Events, KeyEventKeepsTheMousePositionOfTheRecord) {
    push_mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 30, 40);
    push_key(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
    PLIM_Event e{};
    ASSERT_TRUE(PLIM_PollEvent(&e));
    // Both polls fill the same record, so the click's position must still stand after the key
    // event has been written over it.
    ASSERT_TRUE(PLIM_PollEvent(&e));
    EXPECT_EQ(e.button, 0u);
    EXPECT_EQ(e.x, 30);
    EXPECT_EQ(e.y, 40);
}

TEST_F(Events, QuitSetsTheFlagForGood) {
    // A drives no button, so three inputs yield just two records.
    push_key(SDL_KEYDOWN, SDL_SCANCODE_A);
    testing_support::push_quit();
    push_key(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
    // The quit is still waiting in the queue; the flag is set when it is taken out.
    EXPECT_FALSE(PLIM_ShouldQuit());

    std::vector<PLIM_Event> got = poll_all();

    ASSERT_EQ(got.size(), 2u) << describe(got);
    EXPECT_EQ(got[0].type, PLIM_EVENT_QUIT);
    EXPECT_EQ(got[1].type, PLIM_EVENT_BUTTON_DOWN);
    EXPECT_TRUE(PLIM_ShouldQuit());
    push_key(SDL_KEYUP, SDL_SCANCODE_LEFT);
    // A later cycle without a quit must not clear the flag.
    PLIM_CycleEvents();
    EXPECT_TRUE(PLIM_ShouldQuit());
}

TEST_F(Events, CycleDrainsEverythingPending) {
    push_key(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    push_key(SDL_KEYDOWN, SDL_SCANCODE_RIGHT);
    push_key(SDL_KEYUP, SDL_SCANCODE_RIGHT);
    push_motion(10, 20);
    push_mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 50, 60);

    PLIM_CycleEvents();

    SDL_Event left;
    // Peeking counts without removing, so 0 means that the cycle left nothing behind.
    EXPECT_EQ(SDL_PeepEvents(&left, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
    EXPECT_TRUE(PLIM_ButtonDown(PLIM_BUTTON_A));
    // Pressed and released within the same cycle, so it ends up released.
    EXPECT_FALSE(PLIM_ButtonDown(PLIM_BUTTON_RIGHT));
    EXPECT_TRUE(PLIM_ButtonDown(PLIM_BUTTON_MOUSE_RIGHT));
    int x = 0, y = 0;
    PLIM_MousePosition(&x, &y);
    // The later mouse event wins: the click at (50, 60) replaces the motion to (10, 20).
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 60);
}

TEST_F(Events, NullRecordLeavesTheQueue) {
    LogCapture log;
    push_key(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
    // The null check comes before the queue is touched, so the key press is neither lost nor
    // applied.
    EXPECT_FALSE(PLIM_PollEvent(nullptr));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"e is NULL"});
    EXPECT_FALSE(PLIM_ButtonDown(PLIM_BUTTON_LEFT));
    std::vector<PLIM_Event> got = poll_all();
    ASSERT_EQ(got.size(), 1u) << describe(got);
    EXPECT_EQ(got[0].button, 0u);
}

TEST_F(Events, ButtonDownRefusesUnknownButtons) {
    LogCapture log;
    // 8 is the highest valid button; setting its flag directly shows that it is accepted, and 9 is
    // the first refused.
    plim.input[8] = true;
    EXPECT_TRUE(PLIM_ButtonDown(8));
    EXPECT_FALSE(PLIM_ButtonDown(9));
    EXPECT_FALSE(PLIM_ButtonDown(UINT32_MAX));
    // The number is printed as signed here, so UINT32_MAX shows as -1.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"9 button doesn't exist", "-1 button doesn't exist"}));
}

// Buttons 0 to 5 can be bound to keys; 6 to 8 belong to the mouse and are refused, as are numbers
// past the end. Other function keys such as F11 are accepted.
TEST_F(Events, BindTakesKeyboardButtonsButNotF1) {
    struct Case {
        uint32_t button;
        SDL_Scancode sc;
        bool bound;
        const char* log;
    } cases[] = {
        {0, SDL_SCANCODE_W, true, "bound key W to button 0"},
        {5, SDL_SCANCODE_F11, true, "bound key F11 to button 5"},
        {3, SDL_SCANCODE_ESCAPE, true, "bound key Escape to button 3"},
        {6, SDL_SCANCODE_W, false, "button 6 can't be remapped to key W"},
        {8, SDL_SCANCODE_K, false, "button 8 can't be remapped to key K"},
        {UINT32_MAX, SDL_SCANCODE_K, false, "button 4294967295 can't be remapped to key K"},
        {0, SDL_SCANCODE_F1, false, "button 0 can't be remapped to key F1"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        SDL_Scancode map_before[PLIM_BUTTON_COUNT];
        // Bindings of earlier cases stay in place, so each case compares with the map it started
        // from, not with the defaults.
        for (int b = 0; b < PLIM_BUTTON_COUNT; ++b) map_before[b] = plim.map[b];
        // Numbers past the end fall back to index 0, so the write stays inside the array.
        plim.input[c.button < PLIM_BUTTON_COUNT ? c.button : 0] = true;

        PLIM_ButtonBind(c.button, c.sc);

        EXPECT_EQ(log.lines(), std::vector<std::string>{c.log});
        for (uint32_t b = 0; b < PLIM_BUTTON_COUNT; ++b) {
            // A refused call must leave the whole map as it was, an accepted one must change a
            // single entry.
            SDL_Scancode want = (c.bound && b == c.button) ? c.sc : map_before[b];
            EXPECT_EQ(plim.map[b], want) << c.log << ": entry " << b;
        }
        // Binding leaves the held flag to the key events.
        EXPECT_TRUE(plim.input[c.button < PLIM_BUTTON_COUNT ? c.button : 0]) << c.log;
    }
}

TEST_F(Events, SharedKeyDrivesTheLowerButtonOnly) {
    // The left arrow now stands in entries 0 and 1, and the right arrow in none. The lookup
    // returns the lowest match, so 0 for the left and -1 for the right.
    PLIM_ButtonBind(PLIM_BUTTON_RIGHT, SDL_SCANCODE_LEFT);
    EXPECT_EQ(_scode_to_button(SDL_SCANCODE_LEFT), 0);
    EXPECT_EQ(_scode_to_button(SDL_SCANCODE_RIGHT), -1);
    push_key(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
    push_key(SDL_KEYDOWN, SDL_SCANCODE_RIGHT);

    std::vector<PLIM_Event> got = poll_all();

    // One key press gives one event, even with two buttons bound to it.
    ASSERT_EQ(got.size(), 1u) << describe(got);
    EXPECT_EQ(got[0].button, 0u);
    EXPECT_TRUE(PLIM_ButtonDown(PLIM_BUTTON_LEFT));
    EXPECT_FALSE(PLIM_ButtonDown(PLIM_BUTTON_RIGHT));
}

TEST_F(Events, F11TogglesFullscreenAlsoOnRepeats) {
    Uint32 desktop = SDL_WINDOW_FULLSCREEN_DESKTOP;
    struct Step {
        Uint8 repeat;
        // The state flips at each step whether or not the key event is a repeat.
        bool fullscreen;
    } steps[] = {{0, true}, {1, false}, {1, true}, {0, false}};
    for (const auto& s : steps) {
        push_key(SDL_KEYDOWN, SDL_SCANCODE_F11, s.repeat);
        // F11 is used up by the framework and never reaches the caller as an event.
        EXPECT_TRUE(poll_all().empty());
        // The desktop fullscreen flag consists of more than one bit, so the whole mask is
        // compared; a nonzero test would also accept ordinary fullscreen.
        EXPECT_EQ((SDL_GetWindowFlags(plim.window) & desktop) == desktop, s.fullscreen)
            << "after an F11 with repeat " << int(s.repeat);
    }
}

// Needs its own configuration, so it starts and quits the framework itself instead of using the
// fixture.
TEST(EventsNoMenu, F1DoesNothingWhenTheMenuIsOff) {
    // A copy, so the shared configuration stays unchanged for other tests.
    PLIM_Config c = cfg;
    c.disable_bind_menu = true;
    ASSERT_EQ(PLIM_Init(c), 0);
    {
        LogCapture log;
        push_key(SDL_KEYDOWN, SDL_SCANCODE_F1);
        push_key(SDL_KEYDOWN, SDL_SCANCODE_W);
        push_key(SDL_KEYDOWN, SDL_SCANCODE_LEFT);

        std::vector<PLIM_Event> got = poll_all();

        // F1 and W vanish without a trace, and the left arrow still arrives as a normal press.
        ASSERT_EQ(got.size(), 1u) << describe(got);
        EXPECT_EQ(got[0].button, 0u);
        EXPECT_TRUE(log.lines().empty()) << log.joined();
        // Had F1 opened the binding window, the W after it could have ended up in this entry.
        EXPECT_EQ(plim.map[0], SDL_SCANCODE_LEFT);
    }
    PLIM_Quit();
}

// Keys that drive no button are the game's own (restart): each cycle
// reports which of them went down during it.
TEST_F(Events, KeyPressedReportsUnboundKeysPerCycle) {
    struct Case {
        const char* name;
        std::vector<std::pair<Uint32, Uint8>> r_events;  // type, repeat
        bool bind_r;
        bool pressed;
    } cases[] = {
        {"a press", {{SDL_KEYDOWN, 0}}, false, true},
        {"pressed and released in one cycle", {{SDL_KEYDOWN, 0}, {SDL_KEYUP, 0}}, false, true},
        {"only repeats", {{SDL_KEYDOWN, 1}, {SDL_KEYDOWN, 1}}, false, false},
        {"only a release", {{SDL_KEYUP, 0}}, false, false},
        {"bound to a button", {{SDL_KEYDOWN, 0}}, true, false},
        {"nothing", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight into the map, which also puts C back after the case that bound R.
        plim.map[PLIM_BUTTON_B] = c.bind_r ? SDL_SCANCODE_R : SDL_SCANCODE_C;
        for (const auto& ev : c.r_events) push_key(ev.first, SDL_SCANCODE_R, ev.second);
        PLIM_CycleEvents();
        // A press counts even if the release came in the same cycle, but repeats alone do not: the
        // key went down earlier.
        EXPECT_EQ(PLIM_KeyPressed(SDL_SCANCODE_R), c.pressed);
        EXPECT_FALSE(PLIM_KeyPressed(SDL_SCANCODE_T)) << "another key";
        EXPECT_EQ(PLIM_ButtonDown(PLIM_BUTTON_B), c.bind_r) << "R drives B only when bound to it";
        // With nothing queued, this cycle must drop the report of the one before.
        PLIM_CycleEvents();
        EXPECT_FALSE(PLIM_KeyPressed(SDL_SCANCODE_R)) << "a press counts for one cycle";
        // The bound case never releases R, so the flag is cleared by hand for the next case.
        plim.input[PLIM_BUTTON_B] = false;
    }
    // SDL_NUM_SCANCODES is one past the last valid code and must be answered with false.
    EXPECT_FALSE(PLIM_KeyPressed(static_cast<SDL_Scancode>(SDL_NUM_SCANCODES)));
}
