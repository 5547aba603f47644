// The level file's one reader. Constructing a LevelFile reads a map file
// through the shared whole-file buffer: the first layer's cells, or why the
// file is refused, plus what a checking tool needs to know about the rest of
// the file. It logs nothing itself: the game logs the report's messages
// (Map), and the level checker turns its facts into advice.
//
//   LevelFile file(path);
//   if (!file.error) use file.width x file.height cells, or take_cells()
//   for (int i = 0; i < file.report.message_count; i++) ... messages[i]
#pragma once

#include <cstddef>
#include <cstdint>

struct cJSON;

enum class LevelPacking { None, Zlib, Gzip, Zstd }; // the layer's "compression"

// What a read found. Fixed in size, so that reporting can never fail.
struct LevelReport {
    static const int MAX_MESSAGES = 3;             // the most one refusal says
    static const std::size_t MESSAGE_CHARS = 4096; // as long a line as SDL logs
    static const int MAX_LAYERS = 16;              // later tile layers named
    static const std::size_t NAME_CHARS = 64;      // names and files are cut to this, less one

    // Empty when the file loaded; otherwise the refusal and the advice that
    // goes with it, in the order they are to be logged.
    int message_count = 0;
    char messages[MAX_MESSAGES][MESSAGE_CHARS] = {};

    // Facts about the parts of the file the game does not read; filled
    // whenever the file is valid JSON.
    LevelPacking packing = LevelPacking::None;
    bool tileset = false;         // there is a first tile set
    bool tileset_gid = false;     // it gives a numeric "firstgid"
    int firstgid = 0;             // its value (valueint)
    char tileset_file[NAME_CHARS] = {}; // its "image", else its "source"; "" for neither
    int later_layers = 0;         // tile layers above the first one, groups opened
    struct Layer {
        char name[NAME_CHARS];
        int ordinal; // counted from the bottom of the editor's list, groups opened, from 1
    } later[MAX_LAYERS] = {};     // the first MAX_LAYERS of them

    // The layer's "data" text, once the file got as far as decoding it.
    std::size_t data_chars = 0;   // its length
    std::size_t data_digits = 0;  // its leading run of base64 digits: where plain text stops
    std::size_t data_cells = 0;   // whole cells it filled, at most the grid's

    void say(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ; // appends a message; beyond MAX_MESSAGES it is dropped
};

class LevelFile {
public:
    int32_t* cells = nullptr; // width * height, row by row, calloc'd; null when refused
    uint32_t width = 0;       // set once the size is valid, and kept when the grid
    uint32_t height = 0;      //   cannot be allocated; 0 when the data is refused
    bool error = false;       // refused; the report says why
    LevelReport report;

    // Refuses a grid outside 1 .. 16 Mi cells. Plain text beyond the grid is
    // ignored and missing cells stay 0; a compressed layer must decompress.
    explicit LevelFile(const char* path);
    ~LevelFile();
    LevelFile(const LevelFile&) = delete;
    LevelFile& operator=(const LevelFile&) = delete;

    int32_t* take_cells(); // the grid, now the caller's to free(); null afterwards

private:
    bool read_layer(const cJSON* root); // false once refused, with the report said
};
