#include "filebuf.hpp"

#include <cstdio>
#include <cstdlib>

char* filebuf = nullptr;

int filebuf_read(const char* path, std::size_t* size) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::perror("filebuf_read");
        return 1;
    }
    if (std::fseek(f, 0, SEEK_END) == -1) {
        std::perror("filebuf_read");
        std::fclose(f);
        return 1;
    }
    long end = std::ftell(f);
    if (end == -1) {
        std::perror("filebuf_read");
        std::fclose(f);
        return 1;
    }
    if (std::fseek(f, 0, SEEK_SET) != 0) {
        std::perror("filebuf_read");
        std::fclose(f);
        return 1;
    }
    // From here on the old text is gone, whatever happens next.
    std::free(filebuf);
    filebuf = nullptr;

    // Unsigned arithmetic: a length of LONG_MAX must not overflow the + 1.
    std::size_t length = static_cast<std::size_t>(end);
    filebuf = static_cast<char*>(std::malloc(length + 1));
    if (!filebuf) {
        std::perror("filebuf_read");
        std::fclose(f);
        return 1;
    }
    filebuf[length] = 0;
    // One item of the whole length: an empty file delivers no item and fails.
    std::size_t items = std::fread(filebuf, length, 1, f);
    std::fclose(f);
    if (items != 1) {
        std::perror("filebuf_read");
        return 1;
    }
    if (size) *size = length;
    return 0;
}

char* filebuf_disown() {
    char* block = filebuf;
    filebuf = nullptr;
    return block;
}

void filebuf_deinit() {
    std::free(filebuf);
    filebuf = nullptr;
}
