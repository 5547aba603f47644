#include "filebuf.hpp"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

char* filebuf = nullptr;

namespace {

void refuse(const char* path, const char* cause) { std::fprintf(stderr, "filebuf_read: %s %s\n", path, cause); }

// Only a regular file is read. A FIFO with no writer would block the open
// for ever, a device may never end, and a directory reads as nothing. The
// path is looked at first, so that nothing but a regular file is ever
// opened, and the file opened is looked at again in case it was swapped.
const char* not_regular(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return nullptr;
    return S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file";
}

FILE* open_regular(const char* path) {
    struct stat st;
    if (stat(path, &st) == 0 && not_regular(st)) {
        refuse(path, not_regular(st));
        return nullptr;
    }
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::perror("filebuf_read");
        return nullptr;
    }
    if (fstat(fd, &st) == 0 && not_regular(st)) {
        refuse(path, not_regular(st));
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        std::perror("filebuf_read");
        close(fd);
    }
    return f;
}

} // namespace

int filebuf_read(const char* path, std::size_t* size) {
    FILE* f = open_regular(path);
    if (!f) return 1;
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
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (items != 1) {
        // A short read without an error leaves errno as it was, which
        // perror would print as "Success".
        if (length == 0)
            refuse(path, "is empty");
        else if (failed)
            std::perror("filebuf_read");
        else
            refuse(path, "got shorter while it was read");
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
