// Round trips bytes through the codec, and decodes arbitrary text into a
// buffer of exactly the room the decoder may use, so that AddressSanitizer
// reports any byte written beyond it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base64.hpp"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "fuzz_base64: %s\n", what);
    std::abort(); // how a harness reports a finding
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, std::size_t size) {
    const std::size_t groups = (size + 2) / 3;
    char* text = static_cast<char*>(std::malloc(4 * groups + 1));
    char* end = bintob64(text, input, size);
    if (end != text + 4 * groups || *end != 0) fail("encoder result is not the terminator after 4 per group");
    uint8_t* back = static_cast<uint8_t*>(std::malloc(size));
    uint8_t* stop = b64tobin(back, text);
    if (stop != back + size || std::memcmp(back, input, size) != 0) fail("round trip differs");
    std::free(back);
    std::free(text);

    // The input up to its first zero byte, as text.
    std::size_t len = 0;
    while (len < size && input[len] != 0) ++len;
    char* src = static_cast<char*>(std::malloc(len + 1));
    std::memcpy(src, input, len);
    src[len] = 0;
    // 3 bytes per whole group; a last group of 2 or 3 characters gets out one
    // byte before it fails.
    const std::size_t room = 3 * (len / 4) + (len % 4 >= 2 ? 1 : 0);
    uint8_t* dest = static_cast<uint8_t*>(std::malloc(room));
    uint8_t* result = b64tobin(dest, src);
    // Success never counts a partial last group.
    if (result && (result < dest || result > dest + 3 * (len / 4))) fail("decoder result beyond the whole groups");
    std::free(dest);
    std::free(src);
    return 0;
}
