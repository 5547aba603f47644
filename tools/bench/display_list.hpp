// The pictures and sounds of a run of game frames, as the SDL calls that
// made them: written by the game side of the bench (probes.cpp) and played
// back by the bare SDL reference (reference.cpp), which must end up with the
// same pixels in its render target.
//
// File layout, native byte order (both sides run on the same machine):
//   "PRDL" u32 version; u32 image count, then per image u32 length + path;
//   u32 sound count, then per sound u32 length + path; then per frame
//   u32 op count + that many Op records. Paths are relative to the
//   directory of the executable, as the framework resolves them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace dl {

enum Kind : uint8_t {
    CLEAR,      // SDL_RenderClear in the current draw colour
    DRAW_COLOR, // SDL_SetRenderDrawColor r, g, b (alpha 255)
    COLOR_MOD,  // SDL_SetTextureColorMod on image, r, g, b
    COPY,       // SDL_RenderCopyEx of image, src, dst, angle (degrees), flip
    LINE,       // SDL_RenderDrawLine dst[0..3] = x0, y0, x1, y1
    SOUND,      // Mix_PlayChannel(-1, sound `image`, 0)
};

struct Op {
    uint8_t kind = CLEAR;
    uint8_t image = 0; // image slot, or sound slot for SOUND
    uint8_t flip = 0;
    uint8_t r = 0, g = 0, b = 0;
    int32_t src[4] = {0, 0, 0, 0};
    int32_t dst[4] = {0, 0, 0, 0};
    double angle = 0.0;
};

typedef std::vector<Op> Frame;

const uint32_t VERSION = 1;

struct Header {
    std::vector<std::string> images, sounds;
};

inline bool write_u32(FILE* f, uint32_t v) { return std::fwrite(&v, sizeof v, 1, f) == 1; }

inline bool read_u32(FILE* f, uint32_t* v) { return std::fread(v, sizeof *v, 1, f) == 1; }

inline bool write_strings(FILE* f, const std::vector<std::string>& v) {
    if (!write_u32(f, (uint32_t)v.size())) return false;
    for (const std::string& s : v)
        if (!write_u32(f, (uint32_t)s.size()) || std::fwrite(s.data(), 1, s.size(), f) != s.size())
            return false;
    return true;
}

inline bool read_strings(FILE* f, std::vector<std::string>* v) {
    uint32_t n = 0;
    if (!read_u32(f, &n) || n > 256) return false;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t len = 0;
        if (!read_u32(f, &len) || len > 4096) return false;
        std::string s(len, '\0');
        if (std::fread(&s[0], 1, len, f) != len) return false;
        v->push_back(s);
    }
    return true;
}

inline bool write_header(FILE* f, const Header& h) {
    return std::fwrite("PRDL", 1, 4, f) == 4 && write_u32(f, VERSION) && write_strings(f, h.images) &&
           write_strings(f, h.sounds);
}

inline bool read_header(FILE* f, Header* h) {
    char magic[4];
    uint32_t version = 0;
    return std::fread(magic, 1, 4, f) == 4 && std::string(magic, 4) == "PRDL" && read_u32(f, &version) &&
           version == VERSION && read_strings(f, &h->images) && read_strings(f, &h->sounds);
}

inline bool write_frame(FILE* f, const Frame& frame) {
    return write_u32(f, (uint32_t)frame.size()) &&
           std::fwrite(frame.data(), sizeof(Op), frame.size(), f) == frame.size();
}

// False at the end of the file or on a damaged one.
inline bool read_frame(FILE* f, Frame* frame) {
    uint32_t n = 0;
    if (!read_u32(f, &n) || n > (1u << 24)) return false;
    frame->resize(n);
    return std::fread(frame->data(), sizeof(Op), n, f) == n;
}

// FNV-1a over a frame's pixels: the two sides compare these, not pictures.
inline uint64_t pixel_hash(const uint32_t* px, size_t count) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < count; i++) {
        h ^= px[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Frames whose target both sides read back and hash.
inline bool is_check_frame(long frame) { return frame % 50 == 7; }

} // namespace dl
