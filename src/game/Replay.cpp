/*
 * Converts a Replay to and from a compact byte string and moves that string to and from disk.
 * encode() writes a fixed-order header, the inputs as runs of equal values, the checkpoints and
 * the end state; decode() reads them in the same order, so the two must change together. decode()
 * works through a Reader whose failure sticks, and fills a local Replay that replaces the caller's
 * only when all checks have passed. save() and load() wrap the two with file access.
 */
#include "Replay.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "savefile.hpp"

namespace {

const char MAGIC[8] = {'P', 'R', 'O', 'L', 'L', 'O', 'R', 'P'};

// Lowest byte first, whatever the machine's own order: 0x0102 in two bytes becomes 02 01.
void put(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; i++) out += static_cast<char>(v >> (8 * i));
}

// Seven bits to a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
void put_varint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

// Reads forward through the bytes; once anything was missing every read
// after it fails too, so a decoder checks once at the end of a step.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;

    uint64_t take(int bytes) {
        // Compared as a distance, so p never moves past end. Setting p to end leaves nothing for
        // later reads to find.
        if (end - p < bytes) {
            ok = false;
            p = end;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; i++) v |= static_cast<uint64_t>(p[i]) << (8 * i);
        p += bytes;
        return v;
    }
    // At most five bytes: every count in the file fits 32 bits.
    uint64_t varint() {
        uint64_t v = 0;
        // Shifts run from 0 to 28. A fifth byte that still announces another is a failure, so a
        // damaged count cannot shift beyond the 64 bits of v.
        for (int shift = 0; shift < 35; shift += 7) {
            const uint64_t b = take(1);
            if (!ok) return 0;
            v |= (b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        ok = false;
        return 0;
    }
};

bool refuse(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

}  // namespace

std::string Replay::encode() const {
    std::string out(MAGIC, sizeof MAGIC);
    put(out, FORMAT, 2);
    // The length has a single byte, so a longer version is cut to 255.
    const std::size_t n = version.size() < 255 ? version.size() : 255;
    put(out, n, 1);
    out.append(version, 0, n);
    put(out, level, 8);
    put(out, static_cast<uint32_t>(start_row), 4);
    put(out, inputs.size(), 4);
    put(out, period, 4);
    std::size_t runs = 0;
    // The number of runs precedes them, so they are counted first, by the same boundaries the next
    // loop cuts at. Inputs 1 1 1 0 0 make two runs, stored as 01 03 00 02.
    for (std::size_t i = 0; i < inputs.size(); i++) runs += i == 0 || inputs[i] != inputs[i - 1];
    put_varint(out, runs);
    for (std::size_t i = 0; i < inputs.size();) {
        std::size_t j = i;
        while (j < inputs.size() && inputs[j] == inputs[i]) j++;
        put(out, inputs[i], 1);
        put_varint(out, j - i);
        i = j;
    }
    // No count is written: decode() works it out as updates divided by period, so checkpoints must
    // hold exactly that many.
    for (uint64_t c : checkpoints) put(out, c, 8);
    put(out, end, 8);
    return out;
}

bool Replay::decode(const uint8_t* bytes, std::size_t size, Replay* out, std::string* why) {
    Reader r{bytes, bytes + size};
    // The size is tested first, so memcmp never reads beyond a short or empty input.
    if (size < sizeof MAGIC || std::memcmp(bytes, MAGIC, sizeof MAGIC) != 0)
        return refuse(why, "not a replay (no PROLLORP at its start)");
    r.p += sizeof MAGIC;
    const uint64_t format = r.take(2);
    if (r.ok && format != FORMAT) return refuse(why, "a replay of another format than this game's (1)");
    Replay rp;
    const uint64_t n = r.take(1);
    if (r.ok && static_cast<uint64_t>(r.end - r.p) >= n) {
        rp.version.assign(reinterpret_cast<const char*>(r.p), n);
        r.p += n;
    } else {
        r.ok = false;
    }
    rp.level = r.take(8);
    rp.start_row = static_cast<int32_t>(r.take(4));
    const uint64_t updates = r.take(4);
    rp.period = static_cast<uint32_t>(r.take(4));
    // One check serves all the header reads, and comes before their values are judged: a failed
    // read yields 0, which would otherwise be reported as a missing period.
    if (!r.ok) return refuse(why, "a replay cut short in its header");
    // Bounds the count before it is used to reserve memory below.
    if (updates > MOST_UPDATES) return refuse(why, "a replay longer than any run can be");
    // The period is a divisor further down.
    if (rp.period == 0) return refuse(why, "a replay without checkpoints");
    if (rp.start_row < 0) return refuse(why, "a replay from a row below the level");

    const uint64_t runs = r.varint();
    // Each run covers at least one update. A failed read skips the loop and is reported after it.
    if (r.ok && runs > updates) return refuse(why, "a replay with more runs of inputs than updates");
    rp.inputs.reserve(updates);
    for (uint64_t i = 0; r.ok && i < runs; i++) {
        const uint64_t value = r.take(1);
        const uint64_t length = r.varint();
        if (!r.ok) break;
        if (value & ~static_cast<uint64_t>(BUTTONS | RESTART)) return refuse(why, "a replay with an unknown input");
        // Keeps inputs.size() at or below updates, so the subtraction cannot wrap. It also stops a
        // huge length before anything is inserted.
        if (length == 0 || length > updates - rp.inputs.size())
            return refuse(why, "a replay whose inputs do not add up to its updates");
        rp.inputs.insert(rp.inputs.end(), length, static_cast<uint8_t>(value));
    }
    if (!r.ok) return refuse(why, "a replay cut short in its inputs");
    // Runs may also fall short: 10 updates with runs of 4 and 3 give 7.
    if (rp.inputs.size() != updates) return refuse(why, "a replay whose inputs do not add up to its updates");
    // 130 updates at a period of 60 have 2 checkpoints, and with the end state need 24 bytes. The
    // last 10 updates are covered by the end state alone.
    const uint64_t count = updates / rp.period;
    if (static_cast<uint64_t>(r.end - r.p) < 8 * (count + 1)) return refuse(why, "a replay cut short in its checkpoints");
    for (uint64_t i = 0; i < count; i++) rp.checkpoints.push_back(r.take(8));
    rp.end = r.take(8);
    // The size must match exactly; leftover bytes mean the counts and the contents disagree.
    if (r.p != r.end) return refuse(why, "a replay with bytes after its end");
    *out = std::move(rp);
    return true;
}

bool Replay::save(const char* path, std::string* why) const {
    const std::string bytes = encode();
    const int err = savefile_put(path, bytes.data(), bytes.size());
    if (err != 0 && why) *why = std::string("cannot write ") + path + ": " + std::strerror(err);
    return err == 0;
}

bool Replay::load(const char* path, Replay* out, std::string* why) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    // A replay of the longest run there can be is a few hundred megabytes of
    // runs at worst; anything larger is not one.
    const std::size_t most = 8u * MOST_UPDATES;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
        // Stops soon after the limit, so an oversized file costs at most one chunk more in memory.
        if (bytes.size() > most) break;
    }
    // The error flag must be read while the stream is still open.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        if (why) *why = "cannot be read";
        return false;
    }
    if (bytes.size() > most) return refuse(why, "not a replay (far too large)");
    return decode(bytes.data(), bytes.size(), out, why);
}
