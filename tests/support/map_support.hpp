// Level files as the editor writes them: cells as base64 text, plain or
// packed with zlib, gzip or zstd, inside a one-layer map.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Map.hpp"
#include "levels.hpp"

namespace map_support {

inline std::string layer(const std::string& fields) { return "{\"layers\": [{" + fields + "}]}\n"; }

// One deflate stream, with the zlib or the gzip wrapper.
inline std::string deflated(const std::string& bytes, bool gzip) {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    EXPECT_EQ(deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&zs, bytes.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

inline std::string zstd_packed(const std::string& bytes) {
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    const std::size_t n = ZSTD_compress(&out[0], out.size(), bytes.data(), bytes.size(), 3);
    EXPECT_FALSE(ZSTD_isError(n));
    out.resize(ZSTD_isError(n) ? 0 : n);
    return out;
}

// The layer's bytes as "compression" names them: "", "zlib", "gzip", "zstd".
inline std::string packed(const std::string& bytes, const std::string& compression) {
    if (compression == "zlib" || compression == "gzip") return deflated(bytes, compression == "gzip");
    if (compression == "zstd") return zstd_packed(bytes);
    return bytes;
}

inline std::vector<int32_t> cells_of(const Map& m) {
    std::vector<int32_t> out;
    for (uint32_t y = 0; y < m.height; ++y)
        for (uint32_t x = 0; x < m.width; ++x) out.push_back(m.get(static_cast<int>(x), static_cast<int>(y)));
    return out;
}

}  // namespace map_support
