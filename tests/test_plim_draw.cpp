// Drawing into the virtual display, checked by reading its pixels back:
// shapes, tile selection on a sheet, sprite placement, cutting, rotation,
// flips and tinting.
#include "plim_internal.h"
#include "support.hpp"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using testing_support::exe_dir;
using testing_support::LogCapture;

namespace {

// Serves as both width and height: grab() uses it for the row pitch, at() for the row stride and
// bounds() for its start values, so a display that is not square would break all three.
const int D = 256;  // the display's side

// A box of four zeros stands for "nothing drawn"; bounds() returns it for an untouched display and
// tests compare against it.
struct Box {
    int x, y, w, h;
    bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
// GoogleTest picks this up through argument-dependent lookup, so a failed comparison prints
// coordinates instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.x << ", " << b.y << ", " << b.w << ", " << b.h << ")";
}

// Channels are not masked, so each must lie in 0..255 or it spills into its neighbour. The largest
// used by the sheets is 0x20 + 0x30 * 4 = 0xE0.
uint32_t rgb(int r, int g, int b) { return (uint32_t)(r << 16 | g << 8 | b); }

// Gives each test a freshly started framework with a frame already open and white as the draw
// colour. Tests turn a colour function into a loaded picture with image(), draw it through the
// PLIM calls, then copy the display with grab() and judge the copy with at(), bounds() and
// count(). Reading back happens while the frame is still open. Because bounds() looks for anything
// that differs from the background, a test with several draws clears the display between them or
// counts on the earlier drawing.
class PlimDraw : public ::testing::Test {
protected:
    // Also called directly by a test that restarts the framework. A failed ASSERT here leaves just
    // this function; GoogleTest skips the body only when it made the call itself.
    void SetUp() override {
        PLIM_Config c{};
        c.display_width = D;
        c.display_height = D;
        // The tile tests rest on this size: a 64 x 32 sheet holds 4 x 2 tiles, and one tile covers
        // 256 pixels.
        c.tile_size = 16;
        c.title = "t";
        ASSERT_EQ(PLIM_Init(c), 0);
        ASSERT_EQ(PLIM_DrawBegin(), 0);
        ASSERT_EQ(PLIM_DrawSetColor(1.0f, 1.0f, 1.0f), 0);  // images untinted
    }
    // Runs after a failed test too, so the frame is closed and the pictures are removed whichever
    // assertion stopped the body.
    void TearDown() override {
        PLIM_DrawEnd();
        PLIM_Quit();
        for (const std::string& f : files_) std::remove(f.c_str());
    }

    // Writes a BMP under the executable's directory (named per process, as
    // cases run side by side) and loads it.
    int image(const std::string& name, int w, int h, std::function<uint32_t(int, int)> color) {
        // The result is ignored because the directory usually exists already, which makes mkdir
        // fail harmlessly.
        mkdir((exe_dir() + "testimg").c_str(), 0755);
        // Kept relative because PLIM_ImageLoad receives it this way, while saving and removing put
        // exe_dir() in front.
        std::string rel = "testimg/draw_" + std::to_string(getpid()) + "_" + name + ".bmp";
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
        // EXPECT and a plain return are used because the ASSERT macros need a function returning
        // void.
        EXPECT_NE(s, nullptr) << SDL_GetError();
        if (!s) return -1;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                uint32_t c = color(x, y);
                SDL_Rect px = {x, y, 1, 1};
                // Filling one-pixel rectangles leaves row padding and byte order to SDL;
                // SDL_MapRGB converts the colour to the surface's own format.
                SDL_FillRect(s, &px, SDL_MapRGB(s->format, c >> 16, (c >> 8) & 0xFF, c & 0xFF));
            }
        // Recorded before saving, so that a file left by a failed save is removed as well.
        files_.push_back(exe_dir() + rel);
        EXPECT_EQ(SDL_SaveBMP(s, files_.back().c_str()), 0) << SDL_GetError();
        SDL_FreeSurface(s);
        // Captured so that a failed load can show the framework's own message.
        LogCapture log;
        int id = PLIM_ImageLoad(rel.c_str());
        EXPECT_GE(id, 0) << log.joined();
        return id;
    }

    // The whole display as 0xRRGGBB values, row by row.
    std::vector<uint32_t> grab() {
        std::vector<uint32_t> px(D * D);
        // This SDL format takes four bytes per pixel with the top one unused, hence the pitch of D
        // * 4.
        EXPECT_EQ(SDL_RenderReadPixels(plim.renderer, nullptr, SDL_PIXELFORMAT_RGB888, px.data(),
                                       D * 4), 0) << SDL_GetError();
        // Clears the unused byte, whose content is not defined, so that values compare equal to
        // plain 0xRRGGBB constants.
        for (uint32_t& p : px) p &= 0xFFFFFF;
        return px;
    }
    // There is no range check: x = 256 would read the first pixel of the next row.
    uint32_t at(const std::vector<uint32_t>& px, int x, int y) { return px[y * D + x]; }

    // The smallest box around every pixel that is not the background.
    Box bounds(const std::vector<uint32_t>& px, uint32_t background = 0) {
        // The limits start inside out, so the first differing pixel sets all four, and x1 stays -1
        // if there is none.
        int x0 = D, y0 = D, x1 = -1, y1 = -1;
        for (int y = 0; y < D; y++)
            for (int x = 0; x < D; x++)
                if (at(px, x, y) != background) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        if (x1 < 0) return {0, 0, 0, 0};
        // Both ends are inclusive, hence the + 1: a lone pixel at (3, 4) gives {3, 4, 1, 1}.
        return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    int count(const std::vector<uint32_t>& px, uint32_t color) {
        int n = 0;
        for (uint32_t p : px) n += p == color;
        return n;
    }
    // Goes straight to SDL and leaves black as the renderer's draw colour, so tests of shapes must
    // call PLIM_DrawSetColor after it. Image tests need not: they still expect untinted pixels.
    void clear() {
        SDL_SetRenderDrawColor(plim.renderer, 0, 0, 0, 255);
        SDL_RenderClear(plim.renderer);
    }

    // Full paths of the pictures written by image(), kept until TearDown() removes them.
    std::vector<std::string> files_;
};

// Tile colours of a sheet: one per whole-tile column and row.
uint32_t sheet_color(int x, int y) { return rgb(0x20 + 0x30 * (x / 16), 0x20 + 0x60 * (y / 16), 0x80); }

// A picture with a marker: red 4 x 4 in its top-left corner, blue elsewhere.
uint32_t marked(int x, int y) { return x < 4 && y < 4 ? 0xFF0000 : 0x0000FF; }

// The initialiser follows the field order: source x, y, width and height, the two scales, angle,
// centring, the two flips and alpha. Width and height 0 mean the whole picture. Tests copy this
// and change single fields.
const PLIM_ImageExOptions plain = {0, 0, 0, 0, 1.0, 1.0, 0.0, false, false, false, 0};

}  // namespace

// A tile number is row * columns + column, and only whole tiles count as columns. On the 64 pixel
// sheet tile 5 = 1 * 4 + 1 is column 1 of row 1, and 8 is the first number past the end.
TEST_F(PlimDraw, TileComesFromItsRowByRowSlot) {
    int sheet = image("sheet", 64, 32, sheet_color);
    // 70 / 16 gives 4 whole columns. Counting five would put tile 5 at column 0 of row 1, which
    // has another colour, so the pixel count would fail.
    int wide = image("wide", 70, 32, sheet_color);  // a partial fifth column
    // Smaller than one tile, so it holds none and even tile 0 is refused.
    int narrow = image("narrow", 8, 8, sheet_color);
    // A null refusal means the draw must succeed; col and row are read only then.
    struct Case { int id, tile; int col, row; const char* refusal; };
    const Case cases[] = {
        {sheet, 0, 0, 0, nullptr},
        {sheet, 5, 1, 1, nullptr},
        {sheet, 7, 3, 1, nullptr},
        {wide, 5, 1, 1, nullptr},  // still four columns
        {sheet, 8, 0, 0, "tile exceeds boundaries"},
        {wide, 8, 0, 0, "tile exceeds boundaries"},
        {narrow, 0, 0, 0, "tile exceeds boundaries"},
        {sheet, -1, 0, 0, "tile is negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("image " + std::to_string(c.id) + " tile " + std::to_string(c.tile));
        clear();
        LogCapture log;
        // The target has different x and y, so swapped coordinates would show in the box.
        int rc = PLIM_DrawTile(c.id, c.tile, 32, 48, 0.0, 0);
        std::vector<uint32_t> px = grab();
        if (c.refusal) {
            EXPECT_EQ(rc, -1);
            // Exactly one line is expected, so a second message for the same refusal fails too.
            EXPECT_EQ(log.lines(), std::vector<std::string>{c.refusal}) << log.joined();
            EXPECT_EQ(bounds(px), (Box{0, 0, 0, 0}));
            continue;
        }
        EXPECT_EQ(rc, 0) << log.joined();
        EXPECT_EQ(bounds(px), (Box{32, 48, 16, 16}));
        // A tile has a single colour, so 256 matching pixels mean that nothing from a neighbouring
        // tile got in.
        EXPECT_EQ(count(px, sheet_color(16 * c.col, 16 * c.row)), 256);
    }
}

// The tile counts of a sheet are kept between draws; a slot that gets a
// smaller sheet after a restart must count its own tiles.
TEST_F(PlimDraw, RefilledSlotCountsItsOwnTiles) {
    int sheet = image("sheet", 64, 32, sheet_color);
    // Drawing the last of 8 tiles first makes the framework count this sheet before the restart.
    ASSERT_EQ(PLIM_DrawTile(sheet, 7, 0, 0, 0.0, 0), 0);
    PLIM_DrawEnd();
    PLIM_Quit();
    // Ending, quitting and setting up again repeats what happens between two tests, but within one
    // fixture object.
    SetUp();
    // 32 x 16 holds two tiles, 0 and 1. With the old count of 8, tile 2 would be accepted.
    int small = image("small", 32, 16, sheet_color);
    // Without the same slot the rest would prove nothing, so the test stops here.
    ASSERT_EQ(small, sheet) << "the same slot, refilled";
    LogCapture log;
    EXPECT_EQ(PLIM_DrawTile(small, 2, 0, 0, 0.0, 0), -1);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"tile exceeds boundaries"}) << log.joined();
    EXPECT_EQ(PLIM_DrawTile(small, 1, 0, 0, 0.0, 0), 0);
}

TEST_F(PlimDraw, MissingImageIsRefusedByEveryImageCall) {
    image("one", 4, 4, marked);  // slot 0; slot 1 stays empty
    struct Case { int id; std::string message; };
    const Case cases[] = {
        {-1, "id is negative"},
        {-100, "id is negative"},
        {1, "no image with id 1"},
        {31, "no image with id 31"},
        {32, "no image with id 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id));
        LogCapture log;
        EXPECT_EQ(PLIM_DrawImage(c.id, 0, 0), -1);
        EXPECT_EQ(PLIM_DrawImageEx(c.id, 0, 0, plain), -1);
        EXPECT_EQ(PLIM_DrawTile(c.id, 0, 0, 0, 0.0, 0), -1);
        // Three calls, three equal lines: each call reports the bad id once and in the same words.
        EXPECT_EQ(log.lines(), std::vector<std::string>(3, c.message)) << log.joined();
    }
    EXPECT_EQ(bounds(grab()), (Box{0, 0, 0, 0}));
}

// Offsets are in source pixels and grow with the scale. A source starting at -4 and 16 wide has 12
// real columns, which land 4 pixels to the right of x, or 8 when doubled (50 becomes 58, 24 wide).
// Mirrored, the missing columns fall on the right instead, so the box starts at 50 with source
// column 11.
TEST_F(PlimDraw, ImageExPlacesScalesAndCuts) {
    // Every pixel its own colour, never black, so a box and the colour at
    // its corner tell which source pixel landed where.
    auto gradient = [](int x, int y) { return rgb(0x10 + 8 * x, 0x10 + 8 * y, 0xFF); };
    int img16 = image("g16", 16, 16, gradient);
    int img7 = image("g7", 7, 7, gradient);
    int img3 = image("g3", 3, 3, gradient);

    struct Case {
        const char* what;
        int id, x, y;
        PLIM_ImageExOptions o;
        Box want;
        int src_x, src_y;  // source pixel expected at the box's top-left
    };
    // Fixes angle, vertical flip and alpha at zero, so that a case lists only what placement and
    // cutting depend on.
    auto opts = [](int sx, int sy, int sw, int sh, double kx, double ky, bool center,
                   bool fh = false) {
        return PLIM_ImageExOptions{sx, sy, sw, sh, kx, ky, 0.0, center, fh, false, 0};
    };
    // Centring subtracts half the size before truncating: 100 - 8 = 92 for 16 pixels. For 7 pixels
    // at (0, 20) it gives -3.5 and 16.5, truncated to -3 and 16; the display's edge then hides
    // three columns, leaving 4 from source column 3. Rounding down would give -4 and leave 3.
    // Sizes truncate as well: 3 * 2.5 = 7.5 becomes 7.
    const Case cases[] = {
        {"centred 16 x 16", img16, 100, 50, opts(0, 0, 0, 0, 1, 1, true), {92, 42, 16, 16}, 0, 0},
        {"centred odd width truncates toward zero", img7, 0, 20, opts(0, 0, 0, 0, 1, 1, true),
         {0, 16, 4, 7}, 3, 0},
        {"scale 2.5 of 3 pixels is 7 wide", img3, 10, 10, opts(0, 0, 0, 0, 2.5, 1, false),
         {10, 10, 7, 3}, 0, 0},
        {"sub-rectangle", img16, 10, 10, opts(4, 2, 5, 3, 1, 1, false), {10, 10, 5, 3}, 4, 2},
        {"20 wide from 0 is cut to 16", img16, 10, 10, opts(0, 0, 20, 0, 1, 1, false),
         {10, 10, 16, 16}, 0, 0},
        {"20 wide from 8 keeps 8", img16, 10, 10, opts(8, 0, 20, 0, 1, 1, false),
         {10, 10, 8, 16}, 8, 0},
        {"negative src_x keeps pixels in place", img16, 50, 50, opts(-4, 0, 0, 0, 1, 1, false),
         {54, 50, 12, 16}, 0, 0},
        {"negative src_x, doubled", img16, 50, 50, opts(-4, 0, 0, 0, 2, 2, false),
         {58, 50, 24, 32}, 0, 0},
        {"negative src_x, mirrored", img16, 50, 50, opts(-4, 0, 0, 0, 1, 1, false, true),
         {50, 50, 12, 16}, 11, 0},
        {"negative src_y", img16, 50, 50, opts(0, -4, 0, 0, 1, 1, false), {50, 54, 16, 12}, 0, 0},
        {"source entirely before the edge", img16, 50, 50, opts(-20, 0, 16, 0, 1, 1, false),
         {0, 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        LogCapture log;
        // Success is expected even when the cut leaves nothing to draw.
        EXPECT_EQ(PLIM_DrawImageEx(c.id, c.x, c.y, c.o), 0) << log.joined();
        std::vector<uint32_t> px = grab();
        Box got = bounds(px);
        EXPECT_EQ(got, c.want);
        // The corner colour is compared only when the box is right and not empty; otherwise it
        // would add a misleading second failure.
        if (got.w > 0 && got == c.want) {
            EXPECT_EQ(at(px, got.x, got.y), gradient(c.src_x, c.src_y));
        }
    }
}

TEST_F(PlimDraw, QuarterTurnsAndFlipsMoveTheMarker) {
    int sprite = image("marked", 16, 16, marked);
    // Tile 1 of a 32 x 16 sheet carries the marker; tile 0 is plain green.
    int sheet = image("msheet", 32, 16, [](int x, int y) {
        // Shifting x by 16 puts the marker at the top-left of tile 1, not of the sheet.
        return x < 16 ? 0x00FF00u : marked(x - 16, y);
    });
    enum Corner { TL, TR, BL, BR };
    // The unit of angle depends on the call: PLIM_DrawImageEx takes turns (0.25), PLIM_DrawTile
    // takes degrees (90.0).
    struct Case { const char* what; bool tile; double angle; bool fh, fv; Corner corner; };
    const Case cases[] = {
        {"as is", false, 0.0, false, false, TL},
        {"quarter turn is clockwise", false, 0.25, false, false, TR},
        {"half turn", false, 0.5, false, false, BR},
        {"three quarters", false, 0.75, false, false, BL},
        {"mirrored", false, 0.0, true, false, TR},
        {"upside down", false, 0.0, false, true, BL},
        {"both flips", false, 0.0, true, true, BR},
        {"tile as is", true, 0.0, false, false, TL},
        {"tile at 90 degrees", true, 90.0, false, false, TR},
        {"tile mirrored", true, 0.0, true, false, TR},
        {"tile flipped both ways", true, 0.0, true, true, BR},
    };
    const int X = 64, Y = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        int rc;
        if (c.tile) {
            // The last argument is a bit set: 1 mirrors horizontally, 2 vertically, 3 does both.
            rc = PLIM_DrawTile(sheet, 1, X, Y, c.angle, (c.fh ? 1 : 0) | (c.fv ? 2 : 0));
        } else {
            PLIM_ImageExOptions o = plain;
            o.angle = c.angle;
            o.flip_h = c.fh;
            o.flip_v = c.fv;
            rc = PLIM_DrawImageEx(sprite, X, Y, o);
        }
        ASSERT_EQ(rc, 0);
        std::vector<uint32_t> px = grab();
        // Turning is about the picture's centre, so a square keeps its box at quarter turns.
        EXPECT_EQ(bounds(px), (Box{X, Y, 16, 16}));
        // The marker is 4 wide in a 16 wide picture, so a far corner starts at 16 - 4 = 12.
        int mx = X + (c.corner == TR || c.corner == BR ? 12 : 0);
        int my = Y + (c.corner == BL || c.corner == BR ? 12 : 0);
        // 4 x 4 red pixels in total; with the loop below this shows that the marker is in the
        // expected corner and nowhere else.
        EXPECT_EQ(count(px, 0xFF0000), 16);
        for (int y = my; y < my + 4; y++)
            for (int x = mx; x < mx + 4; x++)
                ASSERT_EQ(at(px, x, y), 0xFF0000u) << "marker pixel " << x << ", " << y;
    }
}

TEST_F(PlimDraw, ImagesShowTheColourCurrentWhenDrawn) {
    // Grey next to white shows that the tint multiplies: red turns 0x808080 into 0x800000, where a
    // plain replacement would give full red.
    int id = image("tint", 2, 1, [](int x, int) { return x == 0 ? 0xFFFFFFu : 0x808080u; });
    struct Case { float r, g, b; uint32_t white, grey; };
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 0xFFFFFF, 0x808080},
        {1.0f, 0.0f, 0.0f, 0xFF0000, 0x800000},
        {0.0f, 0.0f, 0.0f, 0x000000, 0x000000},
    };
    // Blue behind the picture, so that a black-tinted copy shows.
    SDL_SetRenderDrawColor(plim.renderer, 0, 0, 255, 255);
    SDL_RenderClear(plim.renderer);
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(PLIM_DrawSetColor(cases[i].r, cases[i].g, cases[i].b), 0);
        // The copies are drawn in three adjacent rows before anything is read, so a later tint
        // that reached back to earlier copies would show.
        ASSERT_EQ(PLIM_DrawImage(id, 10, 10 + i), 0);
    }
    // Each row keeps its own tint although all share one texture.
    std::vector<uint32_t> px = grab();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(at(px, 10, 10 + i), cases[i].white) << "row " << i;
        EXPECT_EQ(at(px, 11, 10 + i), cases[i].grey) << "row " << i;
    }
    EXPECT_EQ(at(px, 12, 10), 0x0000FFu) << "drawn at its own size";

    // A frame later the tint is the black the previous end left behind.
    ASSERT_EQ(PLIM_DrawEnd(), 0);
    ASSERT_EQ(PLIM_DrawBegin(), 0);
    // Blue is set through SDL, without a PLIM_DrawSetColor call that would replace the tint under
    // test.
    SDL_SetRenderDrawColor(plim.renderer, 0, 0, 255, 255);
    SDL_RenderClear(plim.renderer);
    ASSERT_EQ(PLIM_DrawTile(id, 0, 0, 0, 0.0, 0), -1) << "2 x 1 has no 16 x 16 tile";
    ASSERT_EQ(PLIM_DrawImage(id, 20, 20), 0);
    px = grab();
    // Black instead of the blue background shows that the picture was drawn, and drawn with a
    // black tint.
    EXPECT_EQ(at(px, 20, 20), 0x000000u);
    EXPECT_EQ(at(px, 21, 20), 0x000000u);
}

// Alpha 0 is how every caller drew before there was an alpha: opaque. Any
// other value mixes the picture over what is under it, for that copy only.
TEST_F(PlimDraw, ImageExAlphaMixesOverWhatIsUnder) {
    // White over blue makes the share easy to read: red and green start at 0 and rise to about
    // alpha, while blue is full in both layers and stays 0xFF.
    int id = image("white", 4, 4, [](int, int) { return 0xFFFFFFu; });
    // The limits leave a few steps for rounding in the blend: alpha 128 ideally gives 0x80 and may
    // land in 0x7E..0x82.
    struct Case { uint8_t alpha; int low, high; };  // red and green of white over blue
    const Case cases[] = {
        {0, 0xFF, 0xFF},
        {255, 0xFF, 0xFF},
        {128, 0x7E, 0x82},
        {64, 0x3D, 0x42},
        {16, 0x0E, 0x12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("alpha " + std::to_string(c.alpha));
        SDL_SetRenderDrawColor(plim.renderer, 0, 0, 255, 255);
        SDL_RenderClear(plim.renderer);
        ASSERT_EQ(PLIM_DrawSetColor(1.0f, 1.0f, 1.0f), 0);
        PLIM_ImageExOptions o = plain;
        o.alpha = c.alpha;
        ASSERT_EQ(PLIM_DrawImageEx(id, 10, 10, o), 0);
        // The same image right after, opaque: the alpha went with its copy.
        ASSERT_EQ(PLIM_DrawImageEx(id, 20, 10, plain), 0);
        ASSERT_EQ(PLIM_DrawImage(id, 30, 10), 0);
        std::vector<uint32_t> px = grab();
        const uint32_t mixed = at(px, 11, 11);
        const int r = mixed >> 16 & 0xFF, g = mixed >> 8 & 0xFF, b = mixed & 0xFF;
        EXPECT_GE(r, c.low) << std::hex << mixed;
        EXPECT_LE(r, c.high) << std::hex << mixed;
        EXPECT_EQ(g, r) << std::hex << mixed;
        EXPECT_EQ(b, 0xFF) << std::hex << mixed;
        // Three copies, each 4 wide, at x = 10, 20 and 30 span 10..33, which is 24 columns,
        // measured against blue.
        EXPECT_EQ(bounds(px, 0x0000FF), (Box{10, 10, 24, 4}));
        EXPECT_EQ(at(px, 21, 11), 0xFFFFFFu);
        EXPECT_EQ(at(px, 31, 11), 0xFFFFFFu);
    }
}

TEST_F(PlimDraw, ShapesUseTheDrawColour) {
    struct Case {
        const char* what;
        std::function<int()> draw;
        int pixels;
        Box box;
    };
    // The outline of 10 x 5 has two rows of 10 and two sides of 3 between them, 26 pixels. The
    // line from x = 2 to 11 counts both ends, so 10.
    const Case cases[] = {
        {"filled rectangle", [] { return PLIM_DrawRectangle(true, 0, 0, 10, 5); }, 50, {0, 0, 10, 5}},
        {"outlined rectangle", [] { return PLIM_DrawRectangle(false, 0, 0, 10, 5); }, 26, {0, 0, 10, 5}},
        {"point", [] { return PLIM_DrawPoint(3, 4); }, 1, {3, 4, 1, 1}},
        {"line with both ends", [] { return PLIM_DrawLine(2, 7, 11, 7); }, 10, {2, 7, 10, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        // Must follow clear(), which leaves black as the draw colour.
        ASSERT_EQ(PLIM_DrawSetColor(0.0f, 1.0f, 0.0f), 0);
        EXPECT_EQ(c.draw(), 0);
        std::vector<uint32_t> px = grab();
        EXPECT_EQ(count(px, 0x00FF00), c.pixels);
        EXPECT_EQ(bounds(px), c.box);
    }
    LogCapture log;
    EXPECT_EQ(PLIM_DrawCircle(true, 5, 5, 3), -1);
    EXPECT_EQ(PLIM_DrawPolygon(false, nullptr, nullptr, 0), -1);
    // The polygon call passes null arrays and a count of 0, yet the disabled module is what gets
    // reported.
    EXPECT_EQ(log.lines(), std::vector<std::string>(2, "PLIM GFX module is disabled"));
}

TEST_F(PlimDraw, PointsFillTheDisplayButNoMore) {
    // One entry more than the display has pixels, so the arrays are long enough for the refused
    // call too.
    std::vector<int> xs(D * D + 1), ys(D * D + 1);
    // Numbers the pixels row by row: i = 257 is (1, 1).
    for (int i = 0; i < D * D; i++) xs[i] = i % D, ys[i] = i / D;
    clear();
    ASSERT_EQ(PLIM_DrawSetColor(1.0f, 1.0f, 1.0f), 0);
    LogCapture log;
    EXPECT_EQ(PLIM_DrawPoints(xs.data(), ys.data(), D * D), 0) << log.joined();
    // Each point has its own pixel, so 65536 white pixels mean that none was dropped.
    EXPECT_EQ(count(grab(), 0xFFFFFF), D * D);

    clear();
    ASSERT_EQ(PLIM_DrawSetColor(1.0f, 1.0f, 1.0f), 0);
    EXPECT_EQ(PLIM_DrawPoints(xs.data(), ys.data(), D * D + 1), -1);
    // The capture spans both calls, so this also shows that the accepted call logged nothing.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"65537 > 65536"});
    // Too many points are refused as a whole, not cut down to the limit.
    EXPECT_EQ(bounds(grab()), (Box{0, 0, 0, 0}));
}
