// Map files made on the fly, in the shape the map editor saves: one tile
// layer whose cells are little-endian 32-bit values in base64, encoded by the
// game's own bintob64.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base64.hpp"

namespace testing_support {

// The cells, row by row, as the bytes a layer holds before any packing.
inline std::string cell_bytes(const std::vector<int32_t>& cells) {
    std::string bytes;
    bytes.reserve(cells.size() * 4);
    for (int32_t c : cells)
        for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(static_cast<uint32_t>(c) >> shift);
    return bytes;
}

inline std::string bytes_base64(const std::string& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    text.resize(static_cast<size_t>(
        bintob64(&text[0], reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) - text.data()));
    return text;
}

// The layer's "data" text for the cells, row by row.
inline std::string cells_base64(const std::vector<int32_t>& cells) { return bytes_base64(cell_bytes(cells)); }

// A whole map file of width x height cells.
inline std::string map_json(const std::vector<int32_t>& cells, uint32_t width, uint32_t height) {
    char head[160];
    std::snprintf(head, sizeof head,
                  "{\"height\":%u,\"width\":%u,\"layers\":[{\"type\":\"tilelayer\",\"encoding\":\"base64\","
                  "\"width\":%u,\"height\":%u,\"data\":\"",
                  height, width, width, height);
    return std::string(head) + cells_base64(cells) + "\"}]}\n";
}

// false when the file could not be written whole.
inline bool write_text(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace testing_support
