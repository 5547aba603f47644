// Preloaded into the bench's children (LD_PRELOAD), this counts every heap
// allocation of the process, whoever makes it: the game, SDL, SDL_mixer, the
// C++ runtime, Mesa. The programs read the count through the weak symbol
// bench_allocations (see bench.hpp); without the preload they see none.
//
// Each call is forwarded to glibc's own allocator, so only the count is
// added. free is left alone: glibc's free takes what these return.
#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {
std::atomic<unsigned long long> g_count{0};
inline void counted() { g_count.fetch_add(1, std::memory_order_relaxed); }
} // namespace

extern "C" {

__attribute__((visibility("default"))) unsigned long long bench_allocations(void) {
    return g_count.load(std::memory_order_relaxed);
}

__attribute__((visibility("default"))) void* malloc(size_t size) {
    counted();
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
    counted();
    return __libc_calloc(count, size);
}

__attribute__((visibility("default"))) void* realloc(void* p, size_t size) {
    counted();
    return __libc_realloc(p, size);
}

__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size) {
    counted();
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size) {
    counted();
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    counted();
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

} // extern "C"
