// Game controllers through SDL's virtual joysticks: hot-plug, the D-pad,
// the stick's dead zone and hysteresis, the face buttons, and buttons held
// by several sources at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config.hpp"
#include "event_push.hpp"
#include "plim_internal.h"
#include "support.hpp"

using testing_support::poll_all;
using testing_support::push_key;
using testing_support::push_keys_down;

namespace {

// Virtual game controllers, numbered by the test; SDL's own mapping for
// them puts controller button n on joystick button n and axis n on axis n.
class VirtualPads {
public:
    // SDL holds back controller input while none of the program's windows
    // has the focus, and under the dummy video driver none ever does.
    VirtualPads() { setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1); }
    VirtualPads(const VirtualPads&) = delete;
    VirtualPads& operator=(const VirtualPads&) = delete;
    ~VirtualPads() { detach_all(); }

    void detach_all() {
        for (size_t n = 0; n < joys_.size(); ++n)
            if (joys_[n]) detach(static_cast<int>(n));
    }
    // After SDL_Quit, which has closed them all itself.
    void forget() { joys_.clear(); }

    void attach(int n) {
        if (static_cast<size_t>(n) >= joys_.size()) joys_.resize(n + 1, nullptr);
        joys_[n] = testing_support::virtual_pad_attach();
        ASSERT_NE(joys_[n], nullptr) << SDL_GetError();
    }

    void detach(int n) {
        testing_support::virtual_pad_detach(joys_[n]);
        joys_[n] = nullptr;
    }

    void button(int n, int b, bool down) { SDL_JoystickSetVirtualButton(joys_[n], b, down ? 1 : 0); }
    void axis(int n, int a, int v) { SDL_JoystickSetVirtualAxis(joys_[n], a, static_cast<Sint16>(v)); }

private:
    std::vector<SDL_Joystick*> joys_;
};

class Pads : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(PLIM_Init(cfg), 0); }
    void TearDown() override {
        pads.detach_all();
        poll_all();
        PLIM_Quit();
    }
    VirtualPads pads;
};

// "D4 U0": a down of button 4, then an up of button 0.
std::string describe(const std::vector<PLIM_Event>& got) {
    std::string s;
    for (const PLIM_Event& e : got) {
        if (!s.empty()) s += " ";
        s += e.type == PLIM_EVENT_BUTTON_DOWN ? "D" : e.type == PLIM_EVENT_BUTTON_UP ? "U" : "?";
        s += std::to_string(e.button);
    }
    return s;
}

uint32_t held_mask() {
    uint32_t m = 0;
    for (uint32_t b = 0; b <= PLIM_BUTTON_B; ++b)
        if (PLIM_ButtonDown(b)) m |= 1u << b;
    return m;
}

const uint32_t L = 1u << PLIM_BUTTON_LEFT, R = 1u << PLIM_BUTTON_RIGHT, U = 1u << PLIM_BUTTON_UP,
               D = 1u << PLIM_BUTTON_DOWN, A = 1u << PLIM_BUTTON_A, B = 1u << PLIM_BUTTON_B;

enum Op { ATTACH, DETACH, BUTTON, AXIS, KEY };

struct Step {
    Op op;
    int pad;          // the virtual pad (not used by KEY)
    int what;         // controller button or axis, or a scancode
    int value;        // pressed (1/0) or the axis value
    const char* events;
    uint32_t held;    // buttons 0..5 held afterwards
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

const int X = SDL_CONTROLLER_AXIS_LEFTX, Y = SDL_CONTROLLER_AXIS_LEFTY;
const int SOUTH = SDL_CONTROLLER_BUTTON_A, EAST = SDL_CONTROLLER_BUTTON_B;

const Case CASES[] = {
    {"south and east faces are A and B, the others nothing",
     {{ATTACH, 0, 0, 0, "", 0},
      {BUTTON, 0, SOUTH, 1, "D4", A},
      {BUTTON, 0, EAST, 1, "D5", A | B},
      {BUTTON, 0, SDL_CONTROLLER_BUTTON_X, 1, "", A | B},
      {BUTTON, 0, SDL_CONTROLLER_BUTTON_START, 1, "", A | B},
      {BUTTON, 0, SOUTH, 0, "U4", B},
      {BUTTON, 0, EAST, 0, "U5", 0}}},
    {"the D-pad drives the four directions",
     {{ATTACH, 0, 0, 0, "", 0},
      {BUTTON, 0, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1, "D0", L},
      {BUTTON, 0, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1, "D1", L | R},
      {BUTTON, 0, SDL_CONTROLLER_BUTTON_DPAD_UP, 1, "D2", L | R | U},
      {BUTTON, 0, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1, "D3", L | R | U | D},
      {BUTTON, 0, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0, "U0", R | U | D}}},
    {"the stick presses past half its travel and lets go inside a third",
     {{ATTACH, 0, 0, 0, "", 0},
      {AXIS, 0, X, -10000, "", 0},        // the dead zone
      {AXIS, 0, X, -16383, "", 0},
      {AXIS, 0, X, -16384, "D0", L},
      {AXIS, 0, X, -10922, "", L},        // still outside a third
      {AXIS, 0, X, -10921, "U0", 0},
      {AXIS, 0, X, 16384, "D1", R},
      {AXIS, 0, X, 10921, "U1", 0},
      {AXIS, 0, Y, -20000, "D2", U},      // up is negative
      {AXIS, 0, Y, 20000, "U2 D3", D},
      {AXIS, 0, X, -32768, "D0", L | D},
      {AXIS, 0, X, 32767, "U0 D1", R | D},
      {AXIS, 0, SDL_CONTROLLER_AXIS_RIGHTX, -32768, "", R | D},
      {AXIS, 0, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, "", R | D}}},
    {"a stick resting at the threshold does not chatter",
     {{ATTACH, 0, 0, 0, "", 0},
      {AXIS, 0, X, 16390, "D1", R},
      {AXIS, 0, X, 16380, "", R},
      {AXIS, 0, X, 16390, "", R},
      {AXIS, 0, X, 12000, "", R},
      {AXIS, 0, X, 16390, "", R},
      {AXIS, 0, X, 0, "U1", 0}}},
    {"releasing the stick keeps a key that is down, and the reverse",
     {{ATTACH, 0, 0, 0, "", 0},
      {KEY, 0, SDL_SCANCODE_LEFT, 1, "D0", L},
      {AXIS, 0, X, -30000, "D0", L},
      {AXIS, 0, X, 0, "U0", L},
      {KEY, 0, SDL_SCANCODE_LEFT, 0, "U0", 0},
      {AXIS, 0, X, -30000, "D0", L},
      {KEY, 0, SDL_SCANCODE_LEFT, 1, "D0", L},
      {KEY, 0, SDL_SCANCODE_LEFT, 0, "U0", L},
      {AXIS, 0, X, 0, "U0", 0}}},
    {"key, D-pad and stick holding A and Left together",
     {{ATTACH, 0, 0, 0, "", 0},
      {KEY, 0, SDL_SCANCODE_SPACE, 1, "D4", A},
      {BUTTON, 0, SOUTH, 1, "D4", A},
      {KEY, 0, SDL_SCANCODE_SPACE, 0, "U4", A},
      {BUTTON, 0, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1, "D0", A | L},
      {AXIS, 0, X, -30000, "", A | L},    // the pad already holds Left
      {BUTTON, 0, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0, "", A | L},
      {AXIS, 0, X, 0, "U0", A},
      {BUTTON, 0, SOUTH, 0, "U4", 0}}},
    {"two controllers hold a button until both let go",
     {{ATTACH, 0, 0, 0, "", 0},
      {ATTACH, 1, 0, 0, "", 0},
      {BUTTON, 0, SOUTH, 1, "D4", A},
      {BUTTON, 1, SOUTH, 1, "D4", A},
      {BUTTON, 0, SOUTH, 0, "U4", A},
      {BUTTON, 1, SOUTH, 0, "U4", 0}}},
    {"a controller pulled out lets go of what only it held",
     {{ATTACH, 0, 0, 0, "", 0},
      {ATTACH, 1, 0, 0, "", 0},
      {KEY, 0, SDL_SCANCODE_SPACE, 1, "D4", A},
      {BUTTON, 0, SOUTH, 1, "D4", A},
      {AXIS, 0, X, 30000, "D1", A | R},
      {BUTTON, 1, SDL_CONTROLLER_BUTTON_DPAD_UP, 1, "D2", A | R | U},
      {DETACH, 0, 0, 0, "U1 U4", A | U},  // in the order SDL recentres: axes first
      {BUTTON, 1, SDL_CONTROLLER_BUTTON_DPAD_UP, 0, "U2", A},
      {ATTACH, 0, 0, 0, "", A},           // plugged in again, held nothing
      {BUTTON, 0, EAST, 1, "D5", A | B},
      {DETACH, 1, 0, 0, "", A | B},
      {DETACH, 0, 0, 0, "U5", A},
      {KEY, 0, SDL_SCANCODE_SPACE, 0, "U4", 0}}},
};

}  // namespace

TEST(PadTable, ControllersDriveButtons) {
    VirtualPads pads;
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(PLIM_Init(cfg), 0);  // a fresh framework and SDL per case
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            switch (s.op) {
            case ATTACH: pads.attach(s.pad); break;
            case DETACH: pads.detach(s.pad); break;
            case BUTTON: pads.button(s.pad, s.what, s.value != 0); break;
            case AXIS: pads.axis(s.pad, s.what, s.value); break;
            case KEY:
                push_key(s.value ? SDL_KEYDOWN : SDL_KEYUP, static_cast<SDL_Scancode>(s.what));
                break;
            }
            EXPECT_EQ(describe(poll_all()), s.events);
            EXPECT_EQ(held_mask(), s.held);
        }
        pads.detach_all();
        poll_all();
        EXPECT_EQ(plim.pad_count, 0) << "every controller detached is closed";
        EXPECT_EQ(held_mask(), 0u) << "nothing left held";
        PLIM_Quit();
    }
}

TEST_F(Pads, ManyControllersComeAndGo) {
    const int n = 9;
    for (int i = 0; i < n; ++i) pads.attach(i);
    poll_all();
    EXPECT_EQ(plim.pad_count, n);
    pads.button(8, SOUTH, true);
    poll_all();
    EXPECT_TRUE(PLIM_ButtonDown(PLIM_BUTTON_A));
    for (int i = 0; i < n; i += 2) pads.detach(i);
    poll_all();
    EXPECT_EQ(plim.pad_count, n / 2);
    EXPECT_FALSE(PLIM_ButtonDown(PLIM_BUTTON_A)) << "pad 8 went with the others";
    pads.button(7, EAST, true);
    poll_all();
    EXPECT_TRUE(PLIM_ButtonDown(PLIM_BUTTON_B)) << "pads left after the others went still work";
}

TEST_F(Pads, ControllersPresentAtStartAreOpened) {
    PLIM_Quit();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    pads.attach(0);
    ASSERT_EQ(PLIM_Init(cfg), 0);
    pads.button(0, SOUTH, true);
    EXPECT_EQ(describe(poll_all()), "D4");
    EXPECT_EQ(plim.pad_count, 1);
}

// The binding window takes keys only: a controller pressed while it is
// open binds nothing, but what it holds when the window closes counts, and
// one plugged in meanwhile is opened.
TEST_F(Pads, BindingWindowStaysKeyboardOnly) {
    pads.attach(0);
    poll_all();
    push_key(SDL_KEYDOWN, SDL_SCANCODE_F1);
    pads.button(0, SOUTH, true);
    pads.axis(0, X, -30000);
    pads.attach(1);
    SDL_PumpEvents();  // the controller's events queue up behind F1
    push_keys_down({SDL_SCANCODE_W, SDL_SCANCODE_ESCAPE});

    poll_all();

    EXPECT_EQ(plim.map[PLIM_BUTTON_LEFT], SDL_SCANCODE_W);
    EXPECT_EQ(plim.map[PLIM_BUTTON_RIGHT], SDL_SCANCODE_RIGHT) << "a controller press bound a key";
    EXPECT_EQ(held_mask(), A | L) << "held on the controller as the window closed";
    EXPECT_EQ(plim.pad_count, 2);
    pads.button(1, EAST, true);
    EXPECT_EQ(describe(poll_all()), "D5");
    pads.button(0, SOUTH, false);
    pads.axis(0, X, 0);
    EXPECT_EQ(describe(poll_all()), "U0 U4");
}

TEST_F(Pads, QuitClosesEveryController) {
    pads.attach(0);
    pads.attach(1);
    pads.button(1, SOUTH, true);
    poll_all();
    ASSERT_EQ(plim.pad_count, 2);
    PLIM_Quit();
    pads.forget();
    EXPECT_EQ(plim.pad_count, 0);
    EXPECT_EQ(plim.pads, nullptr);
    EXPECT_FALSE(PLIM_ButtonDown(PLIM_BUTTON_A));
}

// Start, Back and the other buttons a game may ask for by SDL's names, per
// cycle; and the pad in use going away, which a game pauses on.
TEST_F(Pads, PressesOfAnyButtonLastOneCycle) {
    pads.attach(0);
    PLIM_CycleEvents();
    pads.button(0, SDL_CONTROLLER_BUTTON_START, true);
    PLIM_CycleEvents();
    EXPECT_TRUE(PLIM_PadPressed(SDL_CONTROLLER_BUTTON_START));
    EXPECT_FALSE(PLIM_PadPressed(SDL_CONTROLLER_BUTTON_BACK));
    EXPECT_FALSE(PLIM_ButtonDown(PLIM_BUTTON_A)) << "Start drives no logical button";
    PLIM_CycleEvents();
    EXPECT_FALSE(PLIM_PadPressed(SDL_CONTROLLER_BUTTON_START)) << "held is not pressed again";
    pads.button(0, SDL_CONTROLLER_BUTTON_START, false);
    pads.button(0, SDL_CONTROLLER_BUTTON_BACK, true);
    PLIM_CycleEvents();
    EXPECT_TRUE(PLIM_PadPressed(SDL_CONTROLLER_BUTTON_BACK));
    EXPECT_FALSE(PLIM_PadPressed(SDL_CONTROLLER_BUTTON_START));
    EXPECT_FALSE(PLIM_PadPressed(SDL_CONTROLLER_BUTTON_INVALID));
    EXPECT_FALSE(PLIM_PadPressed(SDL_CONTROLLER_BUTTON_MAX));
}

TEST_F(Pads, OnlyThePadInUseGoingAwayIsReported) {
    pads.attach(0);
    pads.attach(1);
    PLIM_CycleEvents();
    pads.detach(1);
    PLIM_CycleEvents();
    EXPECT_FALSE(PLIM_PadUnplugged()) << "no pad had been used";
    pads.attach(1);
    PLIM_CycleEvents();
    pads.axis(1, X, 20000);  // the stick counts as use
    PLIM_CycleEvents();
    const SDL_JoystickID second = plim.pad_in_use;
    pads.button(0, SOUTH, true);
    PLIM_CycleEvents();
    EXPECT_NE(plim.pad_in_use, second);
    EXPECT_TRUE(PLIM_ButtonDown(PLIM_BUTTON_A));
    pads.detach(1);  // with its stick still pushed, which SDL lets go of first
    PLIM_CycleEvents();
    EXPECT_FALSE(PLIM_PadUnplugged()) << "pad 0 was the last used";
    pads.detach(0);
    PLIM_CycleEvents();
    EXPECT_TRUE(PLIM_PadUnplugged());
    PLIM_CycleEvents();
    EXPECT_FALSE(PLIM_PadUnplugged()) << "said once";
}
