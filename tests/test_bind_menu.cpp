// The modal binding window that F1 opens: the order of binding, what ends
// it, what it leaves held, and what it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "config.hpp"
#include "event_push.hpp"
#include "plim_internal.h"
#include "support.hpp"

using testing_support::DelayedKey;
using testing_support::LogCapture;
using testing_support::poll_all;
using testing_support::push_key;
using testing_support::push_keys_down;
using testing_support::set_physical_key;

namespace {

const SDL_Scancode DEFAULT_MAP[6] = {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP,
                                     SDL_SCANCODE_DOWN, SDL_SCANCODE_SPACE, SDL_SCANCODE_C};

class BindMenu : public testing_support::FrameworkStarted {
protected:
    // The six keyboard entries of the key table, for one comparison.
    static std::vector<SDL_Scancode> keymap() { return std::vector<SDL_Scancode>(plim.map, plim.map + 6); }
    static std::vector<SDL_Scancode> expect_map(std::initializer_list<SDL_Scancode> first) {
        std::vector<SDL_Scancode> m(DEFAULT_MAP, DEFAULT_MAP + 6);
        std::copy(first.begin(), first.end(), m.begin());
        return m;
    }
};

}  // namespace

TEST_F(BindMenu, SixKeysBindTheButtonsInOrder) {
    LogCapture log;
    push_keys_down({SDL_SCANCODE_F1, SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_A,
                    SDL_SCANCODE_D, SDL_SCANCODE_J, SDL_SCANCODE_K});

    EXPECT_TRUE(poll_all().empty());

    EXPECT_EQ(keymap(), expect_map({SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_D,
                                    SDL_SCANCODE_J, SDL_SCANCODE_K}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "entering bind menu", "bound key W to button 0", "bound key S to button 1",
                               "bound key A to button 2", "bound key D to button 3",
                               "bound key J to button 4", "bound key K to button 5", "leaving bind menu"}));
    EXPECT_FALSE(PLIM_ShouldQuit());
}

TEST_F(BindMenu, KeysPastTheSixthInOneBatchAreRefused) {
    LogCapture log;
    push_keys_down({SDL_SCANCODE_F1, SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_D,
                    SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_L, SDL_SCANCODE_F1, SDL_SCANCODE_P});

    EXPECT_TRUE(poll_all().empty());

    std::vector<std::string> tail(log.lines().end() - 3, log.lines().end());
    EXPECT_EQ(tail, (std::vector<std::string>{"button 6 can't be remapped to key L",
                                              "button 7 can't be remapped to key P", "leaving bind menu"}))
        << log.joined();
    EXPECT_EQ(plim.map[5], SDL_SCANCODE_K);
}

TEST_F(BindMenu, EscapeKeepsWhatWasBoundAndLetsLaterEventsThrough) {
    LogCapture log;
    push_keys_down({SDL_SCANCODE_F1, SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_ESCAPE});
    push_key(SDL_KEYDOWN, SDL_SCANCODE_W);  // after the menu: button 0 now

    std::vector<PLIM_Event> got = poll_all();

    EXPECT_EQ(keymap(), expect_map({SDL_SCANCODE_W, SDL_SCANCODE_S}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, PLIM_EVENT_BUTTON_DOWN);
    EXPECT_EQ(got[0].button, 0u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"entering bind menu", "bound key W to button 0",
                                                     "bound key S to button 1", "leaving bind menu"}));
}

TEST_F(BindMenu, RepeatsF1AndF11AreSkipped) {
    LogCapture log;
    push_keys_down({SDL_SCANCODE_F1, SDL_SCANCODE_W});
    push_key(SDL_KEYDOWN, SDL_SCANCODE_W, 1);
    push_keys_down({SDL_SCANCODE_F1, SDL_SCANCODE_F11});
    push_key(SDL_KEYUP, SDL_SCANCODE_W);
    push_keys_down({SDL_SCANCODE_S, SDL_SCANCODE_ESCAPE});

    EXPECT_TRUE(poll_all().empty());

    EXPECT_EQ(keymap(), expect_map({SDL_SCANCODE_W, SDL_SCANCODE_S}));
    EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), "entering bind menu"), 1) << log.joined();
    EXPECT_EQ(SDL_GetWindowFlags(plim.window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
}

TEST_F(BindMenu, F1RepeatOpensTheMenuToo) {
    LogCapture log;
    push_key(SDL_KEYDOWN, SDL_SCANCODE_F1, 1);
    push_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(poll_all().empty());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"entering bind menu", "leaving bind menu"}));
}

// With two windows open SDL reports a close button only as that window's
// close event; a plain quit can still come from the system.
TEST_F(BindMenu, QuitsAndClosedWindowsEndTheMenu) {
    enum Ender { QUIT, CLOSE_GAME, CLOSE_MENU, CLOSE_OTHER };
    struct Case {
        const char* name;
        Ender ender;
        bool ends_menu;
        bool quits;
    } cases[] = {
        {"quit", QUIT, true, true},
        {"game window closed", CLOSE_GAME, true, true},
        {"binding window closed", CLOSE_MENU, true, false},
        {"unknown window closed", CLOSE_OTHER, false, false},
    };
    Uint32 game_id = SDL_GetWindowID(plim.window);
    ASSERT_NE(game_id, 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plim.should_quit = false;
        for (int b = 0; b < 6; ++b) plim.map[b] = DEFAULT_MAP[b];
        LogCapture log;
        push_keys_down({SDL_SCANCODE_F1, SDL_SCANCODE_W});
        switch (c.ender) {
        case QUIT: testing_support::push_quit(); break;
        case CLOSE_GAME: testing_support::push_window_close(game_id); break;
        // Window ids count up from the game window's, one per menu opened.
        case CLOSE_MENU: testing_support::push_window_close(game_id + 1 + (&c - cases)); break;
        case CLOSE_OTHER: testing_support::push_window_close(9999); break;
        }
        // A key the menu takes only if it is still open; Escape then ends it.
        push_keys_down({SDL_SCANCODE_Q, SDL_SCANCODE_ESCAPE});

        std::vector<PLIM_Event> got = poll_all();

        // A quit from the menu reaches the caller as any other quit does.
        ASSERT_EQ(got.size(), c.quits ? 1u : 0u);
        if (c.quits) {
            EXPECT_EQ(got[0].type, PLIM_EVENT_QUIT);
        }
        EXPECT_EQ(plim.map[0], SDL_SCANCODE_W);
        EXPECT_EQ(plim.map[1], c.ends_menu ? SDL_SCANCODE_RIGHT : SDL_SCANCODE_Q);
        EXPECT_EQ(PLIM_ShouldQuit(), c.quits);
        EXPECT_EQ(log.lines().back(), "leaving bind menu");
    }
}

TEST_F(BindMenu, HeldFlagsFollowTheKeyboardAfterwards) {
    struct Case {
        const char* name;
        std::vector<SDL_Scancode> physical;  // keys still down when the menu ends
        std::vector<SDL_Scancode> bound;     // keys pressed in the menu
        bool release_left_inside;
        std::vector<bool> held;              // buttons 0..5 afterwards
    } cases[] = {
        {"released inside the menu", {}, {}, true, {false, false, false, false, false, false}},
        {"still held", {SDL_SCANCODE_LEFT}, {}, false, {true, false, false, false, false, false}},
        {"rebound away while held", {SDL_SCANCODE_LEFT}, {SDL_SCANCODE_W}, false,
         {false, false, false, false, false, false}},
        {"new key held at the end", {SDL_SCANCODE_W}, {SDL_SCANCODE_W}, false,
         {true, false, false, false, false, false}},
        {"shared key holds the lower button only", {SDL_SCANCODE_W}, {SDL_SCANCODE_W, SDL_SCANCODE_W}, false,
         {true, false, false, false, false, false}},
        {"several held", {SDL_SCANCODE_LEFT, SDL_SCANCODE_SPACE, SDL_SCANCODE_C}, {}, false,
         {true, false, false, false, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int b = 0; b < 6; ++b) plim.map[b] = DEFAULT_MAP[b];
        push_key(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
        ASSERT_EQ(poll_all().size(), 1u);
        ASSERT_TRUE(PLIM_ButtonDown(PLIM_BUTTON_LEFT));

        for (SDL_Scancode sc : c.physical) set_physical_key(sc, true);
        push_key(SDL_KEYDOWN, SDL_SCANCODE_F1);
        for (SDL_Scancode sc : c.bound) push_key(SDL_KEYDOWN, sc);
        if (c.release_left_inside) push_key(SDL_KEYUP, SDL_SCANCODE_LEFT);
        push_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
        poll_all();

        for (int b = 0; b < 6; ++b) EXPECT_EQ(PLIM_ButtonDown(b), c.held[b]) << "button " << b;
        for (SDL_Scancode sc : c.physical) set_physical_key(sc, false);
    }
}

namespace {

// A key event as SDL reports it, naming the window that had the keyboard.
void push_key_in(Uint32 type, SDL_Scancode sc, Uint32 window_id, Uint8 repeat = 0) {
    SDL_Event ev = testing_support::key_event(type, sc, repeat);
    ev.key.windowID = window_id;
    SDL_PushEvent(&ev);
}

void push_window_event(Uint8 event, Uint32 window_id) {
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = event;
    ev.window.windowID = window_id;
    SDL_PushEvent(&ev);
}

}  // namespace

// Shortcuts meant for the window manager, and keys meant for the game
// window, bind nothing; a modifier pressed alone in the binding window still
// binds when it comes up. Each step is what SDL reports, in its order: when
// a window loses the keyboard, SDL first lets go of the keys still held
// there, then says the focus is lost.
TEST_F(BindMenu, ShortcutsAndKeysForOtherWindowsBindNothing) {
    enum Who { MENU, GAME, NONE };
    enum Kind { DOWN, UP, REPEAT, FOCUS_LOST, FOCUS_GAINED, CLOSE };
    struct Step { Kind kind; Who who; SDL_Scancode sc; };
    const SDL_Scancode LALT = SDL_SCANCODE_LALT, LCTRL = SDL_SCANCODE_LCTRL, LSHIFT = SDL_SCANCODE_LSHIFT;
    const SDL_Scancode W = SDL_SCANCODE_W, SPACE = SDL_SCANCODE_SPACE, UNKNOWN = SDL_SCANCODE_UNKNOWN;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<SDL_Scancode> bound;  // buttons 0.. in order; the rest keep their keys
    } cases[] = {
        {"Shift alone", {{DOWN, MENU, LSHIFT}, {REPEAT, MENU, LSHIFT}, {UP, MENU, LSHIFT}}, {LSHIFT}},
        {"right GUI alone, as a pushed event naming no window", {{DOWN, NONE, SDL_SCANCODE_RGUI},
         {UP, NONE, SDL_SCANCODE_RGUI}}, {SDL_SCANCODE_RGUI}},
        {"Ctrl+W binds W", {{DOWN, MENU, LCTRL}, {DOWN, MENU, W}, {UP, MENU, W}, {UP, MENU, LCTRL}}, {W}},
        {"Ctrl+Shift", {{DOWN, MENU, LCTRL}, {DOWN, MENU, LSHIFT}, {UP, MENU, LSHIFT}, {UP, MENU, LCTRL}}, {}},
        {"Alt+Tab, then Space in the game window",
         {{DOWN, MENU, LALT}, {UP, MENU, LALT}, {FOCUS_LOST, MENU, UNKNOWN}, {FOCUS_GAINED, GAME, UNKNOWN},
          {DOWN, GAME, SPACE}, {UP, GAME, SPACE}}, {}},
        {"Alt+Tab, Alt let go in the game window",
         {{DOWN, MENU, LALT}, {FOCUS_LOST, MENU, UNKNOWN}, {FOCUS_GAINED, GAME, UNKNOWN}, {UP, GAME, LALT}}, {}},
        {"back in the binding window after the game window",
         {{DOWN, GAME, SPACE}, {FOCUS_GAINED, MENU, UNKNOWN}, {DOWN, MENU, W}}, {W}},
        {"Ctrl held before the window opened", {{UP, MENU, LCTRL}, {DOWN, MENU, W}}, {W}},
        {"Alt+F4 closes the binding window", {{DOWN, MENU, LALT}, {CLOSE, MENU, UNKNOWN}, {UP, MENU, LALT}}, {}},
    };
    const Uint32 game_id = SDL_GetWindowID(plim.window);
    ASSERT_NE(game_id, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int b = 0; b < 6; ++b) plim.map[b] = DEFAULT_MAP[b];
        // Window ids count up from the game window's, one per menu opened.
        const Uint32 menu_id = game_id + 1 + (Uint32)(&c - cases);
        push_key(SDL_KEYDOWN, SDL_SCANCODE_F1);
        for (const Step& st : c.steps) {
            const Uint32 id = st.who == MENU ? menu_id : st.who == GAME ? game_id : 0;
            switch (st.kind) {
            case DOWN: push_key_in(SDL_KEYDOWN, st.sc, id); break;
            case REPEAT: push_key_in(SDL_KEYDOWN, st.sc, id, 1); break;
            case UP: push_key_in(SDL_KEYUP, st.sc, id); break;
            case FOCUS_LOST: push_window_event(SDL_WINDOWEVENT_FOCUS_LOST, id); break;
            case FOCUS_GAINED: push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED, id); break;
            case CLOSE: push_window_event(SDL_WINDOWEVENT_CLOSE, id); break;
            }
        }
        push_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
        LogCapture log;

        poll_all();

        std::vector<SDL_Scancode> want(DEFAULT_MAP, DEFAULT_MAP + 6);
        std::copy(c.bound.begin(), c.bound.end(), want.begin());
        EXPECT_EQ(keymap(), want) << log.joined();
        EXPECT_FALSE(PLIM_ShouldQuit());
    }
}

// SDL's mouse state has no button down here: a press pushed before the menu
// is, as far as SDL knows, a button released while the menu was open.
TEST_F(BindMenu, MouseButtonsFollowTheMouseAfterwards) {
    testing_support::push_mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10);
    testing_support::push_mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 10);
    ASSERT_EQ(poll_all().size(), 2u);
    push_keys_down({SDL_SCANCODE_F1, SDL_SCANCODE_ESCAPE});
    poll_all();
    EXPECT_FALSE(PLIM_ButtonDown(PLIM_BUTTON_MOUSE_LEFT));
    EXPECT_FALSE(PLIM_ButtonDown(PLIM_BUTTON_MOUSE_RIGHT));
}

TEST(BindMenuFailure, NoWindowMeansNoBinding) {
    // An unknown video driver makes the window impossible.
    ASSERT_EQ(setenv("SDL_VIDEODRIVER", "no-such-driver", 1), 0);
    LogCapture log;
    push_key(SDL_KEYDOWN, SDL_SCANCODE_W);

    _bind_menu();

    ASSERT_EQ(log.lines().size(), 2u) << log.joined();
    EXPECT_EQ(log.lines()[0], "entering bind menu");
    EXPECT_NE(log.lines()[1].find("no-such-driver"), std::string::npos) << log.lines()[1];
    EXPECT_EQ(plim.map[0], SDL_SCANCODE_LEFT);
    SDL_Quit();
}

namespace {

// A 256 x 256 canvas in the binding window's colours.
struct Canvas {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_RGBA8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    Canvas() {
        SDL_SetRenderDrawColor(renderer, 220, 220, 200, 255);
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    }
    ~Canvas() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
};

bool is_black(SDL_Surface* s, int x, int y) {
    Uint32 px = ((Uint32*)((Uint8*)s->pixels + y * s->pitch))[x];
    Uint8 r, g, b;
    SDL_GetRGB(px, s->format, &r, &g, &b);
    return r == 0 && g == 0 && b == 0;
}

bool is_background(SDL_Surface* s, int x, int y) {
    Uint32 px = ((Uint32*)((Uint8*)s->pixels + y * s->pitch))[x];
    Uint8 r, g, b;
    SDL_GetRGB(px, s->format, &r, &g, &b);
    return r == 220 && g == 220 && b == 200;
}

// The arrow's head is wide just ahead of the centre and its shaft narrow
// just behind it.
void expect_arrow(SDL_Surface* s, int dx, int dy, const char* name) {
    int px = dy != 0 ? 30 : 0, py = dx != 0 ? 30 : 0;  // off the axis
    EXPECT_TRUE(is_black(s, 128 + 10 * dx + px, 128 + 10 * dy + py)) << name << ": head";
    EXPECT_TRUE(is_black(s, 128 + 10 * dx - px, 128 + 10 * dy - py)) << name << ": head";
    EXPECT_FALSE(is_black(s, 128 - 10 * dx + px, 128 - 10 * dy + py)) << name << ": shaft";
    EXPECT_TRUE(is_black(s, 128 - 40 * dx, 128 - 40 * dy)) << name << ": tail";
    EXPECT_FALSE(is_black(s, 128 + 50 * dx, 128 + 50 * dy)) << name << ": past the tip";
}

}  // namespace

TEST(BindMenuDrawing, EachButtonFitsItsSquare) {
    SDL_SetMainReady();
    for (uint32_t b = 0; b < PLIM_BUTTON_COUNT + 1; ++b) {
        Canvas c;
        ASSERT_NE(c.renderer, nullptr) << SDL_GetError();
        _draw_btn(c.renderer, b, 128, 128, 104);
        int inside = 0, outside = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                if (is_black(c.surface, x, y)) ++((x >= 76 && x < 180 && y >= 76 && y < 180) ? inside : outside);
        EXPECT_EQ(outside, 0) << "button " << b;
        if (b < 6) {
            EXPECT_GT(inside, 104 * 104 / 10) << "button " << b << " is hardly visible";
        } else {
            EXPECT_EQ(inside, 0) << "button " << b << " is not a keyboard button";
        }
    }
}

TEST(BindMenuDrawing, ArrowsPointTheirWayAndLettersRead) {
    struct Arrow {
        uint32_t button;
        int dx, dy;
        const char* name;
    } arrows[] = {{0, -1, 0, "left"}, {1, 1, 0, "right"}, {2, 0, -1, "up"}, {3, 0, 1, "down"}};
    for (const auto& a : arrows) {
        Canvas c;
        _draw_btn(c.renderer, a.button, 128, 128, 104);
        expect_arrow(c.surface, a.dx, a.dy, a.name);
    }
    // Points a letter A and B disagree on, on a 5 x 7 grid: the corners, the
    // middle bar's right end, the bottom row's middle.
    struct Spot {
        int col, row;
        bool in_a, in_b;
    } spots[] = {{0, 0, false, true}, {4, 0, false, false}, {4, 3, true, false},
                 {2, 3, true, true},  {2, 6, false, true},  {0, 6, true, true}};
    Canvas a, b;
    _draw_btn(a.renderer, PLIM_BUTTON_A, 128, 128, 104);
    _draw_btn(b.renderer, PLIM_BUTTON_B, 128, 128, 104);
    // The glyph is 5 x 7 cells of 13 pixels centred on (128, 128).
    for (const auto& s : spots) {
        int x = 128 - 65 / 2 + s.col * 13 + 6, y = 128 - 91 / 2 + s.row * 13 + 6;
        EXPECT_EQ(is_black(a.surface, x, y), s.in_a) << "A at cell " << s.col << "," << s.row;
        EXPECT_EQ(is_black(b.surface, x, y), s.in_b) << "B at cell " << s.col << "," << s.row;
    }
}

// What a person sees with two buttons bound: the dummy driver saves every
// presented frame of a window as a BMP in the working directory.
TEST(BindMenuDrawing, WindowShowsProgressAndKeepsRedrawing) {
    testing_support::ScratchDir dir;
    ASSERT_EQ(setenv("SDL_VIDEO_DUMMY_SAVE_FRAMES", "1", 1), 0);
    ASSERT_EQ(PLIM_Init(cfg), 0);
    {
        DelayedKey escape(250, SDL_SCANCODE_ESCAPE);  // ms the menu stays open, idle
        ASSERT_TRUE(escape.armed()) << SDL_GetError();
        push_keys_down({SDL_SCANCODE_F1, SDL_SCANCODE_W, SDL_SCANCODE_S});
        PLIM_CycleEvents();
    }
    std::vector<std::string> frames;
    if (DIR* d = opendir(".")) {
        while (dirent* ent = readdir(d))
            if (std::string(ent->d_name).rfind("SDL_window", 0) == 0) frames.push_back(ent->d_name);
        closedir(d);
    }
    std::sort(frames.begin(), frames.end());
    // Without events the window still redraws about once per frame period.
    ASSERT_GE(frames.size(), 3u) << "frames presented while idle";

    SDL_Surface* saved = SDL_LoadBMP(frames.back().c_str());
    ASSERT_NE(saved, nullptr) << SDL_GetError();
    SDL_Surface* s = SDL_ConvertSurfaceFormat(saved, SDL_PIXELFORMAT_RGBA8888, 0);
    SDL_FreeSurface(saved);
    ASSERT_NE(s, nullptr) << SDL_GetError();
    ASSERT_EQ(s->w, 256);
    ASSERT_EQ(s->h, 256);

    EXPECT_TRUE(is_background(s, 2, 2));
    EXPECT_TRUE(is_background(s, 253, 253));
    expect_arrow(s, 0, -1, "up, the third button");
    // Six 20-pixel marks, 12 apart, across the top: the first two filled.
    for (int b = 0; b < 6; ++b) {
        int left = 38 + 32 * b;
        EXPECT_EQ(is_black(s, left + 10, 30), b < 2) << "mark " << b;
        EXPECT_TRUE(is_black(s, left, 30)) << "mark " << b << " outline";
        EXPECT_EQ(is_black(s, left + 10, 46), b == 2) << "mark " << b << " underline";
    }
    int hint = 0;
    for (int y = 200; y < 256; ++y)
        for (int x = 0; x < 256; ++x) hint += is_black(s, x, y);
    EXPECT_GT(hint, 0) << "no Escape hint along the bottom";
    SDL_FreeSurface(s);
    PLIM_Quit();
}
