// The replay file's reader on arbitrary bytes: it refuses with a reason or
// accepts, never reads past the input or allocates without bound, and what
// it accepts writes back to a file that reads as the same replay.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Replay.hpp"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "fuzz_recording: %s\n", what);
    std::abort(); // how a harness reports a finding
}

bool same(const Replay& a, const Replay& b) {
    return a.version == b.version && a.level == b.level && a.start_row == b.start_row && a.period == b.period &&
           a.inputs == b.inputs && a.checkpoints == b.checkpoints && a.end == b.end;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, std::size_t size) {
    Replay replay;
    std::string why;
    if (!Replay::decode(input, size, &replay, &why)) {
        if (why.empty() || why.find('\n') != std::string::npos) fail("a refusal that is not one line");
        return 0;
    }
    if (replay.checkpoints.size() != replay.inputs.size() / replay.period) fail("checkpoints do not match updates");
    const std::string bytes = replay.encode();
    Replay again;
    if (!Replay::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &again, &why))
        fail("an accepted replay, written again, is refused");
    if (!same(replay, again)) fail("an accepted replay, written again, reads otherwise");
    return 0;
}
