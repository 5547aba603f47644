/*
 * Loads and saves JSON files that carry a format word and a version. Loading runs savefile_slurp,
 * the parse and then the two header checks; content that fails them goes through corrupt, which
 * moves the file aside. Saving starts with an object from savefile_new, which the caller fills,
 * and ends in savefile_commit, which hands it by way of savefile_write to savefile_put. The
 * writable flag joins both halves: loading sets it, a failed commit clears it, and heeding it is
 * left to the caller, as the writing functions do not read it.
 */
#include "savefile.hpp"

#include <SDL.h>
#include <cjson/cJSON.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {

// Far above any real records file; a larger one is not ours.
const std::size_t MAX_SAVE = 16u << 20;

}  // namespace

void savefile_stored() {
#ifdef __EMSCRIPTEN__
    EM_ASM(if (Module.stored) Module.stored(););
#endif
}

// link() never replaces a file that is there, so an older corrupt copy is
// never lost either.
std::string savefile_keep_aside(const char* path) {
    for (int n = 1; n <= 9; n++) {
        std::string aside = std::string(path) + ".corrupt";
        if (n > 1) aside += "-" + std::to_string(n);
        if (link(path, aside.c_str()) == 0) {
            // Link and unlink together make the move; until the unlink the file has both names, so
            // it is never without one.
            if (unlink(path) != 0) {
                unlink(aside.c_str());  // both names for one file: back to one
                return "";
            }
            savefile_stored();
            return aside;
        }
        // A file system without hard links (the browser's, a FAT stick):
        // the name is taken only when free, and it stays free until the
        // rename but for another program racing for the same odd name.
        if (errno == EMLINK || errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) {
            struct stat st;
            // lstat does not follow links, so even a dangling symlink counts as a taken name.
            if (lstat(aside.c_str(), &st) == 0) continue;
            if (errno != ENOENT || rename(path, aside.c_str()) != 0) return "";
            savefile_stored();
            return aside;
        }
        // Only a taken name is worth another try; any other failure would meet the next name too.
        if (errno != EEXIST) return "";
    }
    return "";
}

namespace {

// Saving may go on only once the old file has left path, since the next save renames over whatever
// is there.
SaveLoad corrupt(const char* path, const char* why, bool* writable) {
    const std::string aside = savefile_keep_aside(path);
    *writable = !aside.empty();
    if (*writable)
        SDL_Log("%s %s: kept as %s, playing with defaults", path, why, aside.c_str());
    else
        SDL_Log("%s %s and cannot be kept aside (%s): playing with defaults and leaving it as it is", path, why,
                std::strerror(errno));
    return SaveLoad::Refused;
}

// Flushes the folder holding path, so the rename itself reaches the disk.
void sync_folder(const char* path) {
    std::string dir(path);
    const std::size_t slash = dir.find_last_of('/');
    // "a/b.json" gives "a", "/b.json" gives "/", and a bare "b.json" gives ".".
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    // Failure is ignored: the rename has already happened, and only its survival of a power cut is
    // at stake.
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

int savefile_slurp(const char* path, std::size_t max, std::string* out) {
    // Opened without blocking, so a FIFO in the file's place cannot hang the game.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    else if (static_cast<unsigned long long>(st.st_size) > max)
        err = EFBIG;
    out->clear();
    char chunk[4096];
    while (err == 0) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        // The size from fstat is only a first check; a file that grows while it is read is caught
        // here, before the chunk is added.
        if (out->size() + static_cast<std::size_t>(n) > max) {
            err = EFBIG;
            break;
        }
        out->append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    return err;
}

SaveLoad savefile_load(const char* path, const char* format, int version, cJSON** root, bool* writable) {
    *root = nullptr;
    std::string text;
    const int err = savefile_slurp(path, MAX_SAVE, &text);
    // Only a file that is not there counts as a first run. Any other error may hide a good file,
    // so saving is barred below.
    if (err == ENOENT) {
        *writable = true;
        return SaveLoad::Fresh;
    }
    if (err != 0) {
        *writable = false;
        SDL_Log("cannot read %s (%s): playing with defaults and leaving it as it is", path, std::strerror(err));
        return SaveLoad::Refused;
    }
    cJSON* json = cJSON_ParseWithLength(text.data(), text.size());
    // A failed parse gives null, which is no object either, and cJSON_Delete accepts null.
    if (!cJSON_IsObject(json)) {
        cJSON_Delete(json);
        return corrupt(path, "is not a JSON object", writable);
    }
    const cJSON* f = cJSON_GetObjectItemCaseSensitive(json, "format");
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(json, "version");
    // The version must be a whole number: 1.5 cut to an int is 1, which differs, so the file is
    // refused.
    if (!cJSON_IsString(f) || std::strcmp(f->valuestring, format) != 0 || !cJSON_IsNumber(v) ||
        v->valuedouble != static_cast<double>(static_cast<int>(v->valuedouble))) {
        cJSON_Delete(json);
        char why[96];
        std::snprintf(why, sizeof why, "is not a \"%s\" file", format);
        return corrupt(path, why, writable);
    }
    if (v->valueint != version) {
        // A newer game's file (or an older one's) is that game's to read:
        // never replaced, never moved.
        *writable = false;
        SDL_Log("%s has format version %d, this game reads %d: playing with defaults and leaving it as it is",
                path, v->valueint, version);
        // Deleted only after the message, because v points into json.
        cJSON_Delete(json);
        return SaveLoad::Refused;
    }
    *writable = true;
    *root = json;
    return SaveLoad::Loaded;
}

cJSON* savefile_new(const char* format, int version) {
    cJSON* root = cJSON_CreateObject();
    // The Add calls return null when memory runs out; the half-built object is then deleted whole.
    if (!root || !cJSON_AddStringToObject(root, "format", format) || !cJSON_AddNumberToObject(root, "version", version)) {
        cJSON_Delete(root);
        SDL_Log("out of memory");
        return nullptr;
    }
    return root;
}

int savefile_put(const char* path, const char* bytes, std::size_t size) {
    // The temporary file sits in the same folder, because rename replaces a file in one step only
    // within one file system.
    const std::string tmp = std::string(path) + ".tmp";
    int err = 0;
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    std::size_t done = 0;
    // write may take fewer bytes than asked, so done keeps the place and the loop goes on from
    // there.
    while (done < size && err == 0) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        else done += static_cast<std::size_t>(n);
    }
    // The bytes must be on the disk before the rename, or a crash could leave the new name on
    // missing content. From here on the first error is the one kept, and any error skips the
    // rename.
    if (err == 0 && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && rename(tmp.c_str(), path) != 0) err = errno;
    if (err != 0) {
        // The old file at path is still untouched here. err already holds the cause, so an errno
        // from unlink cannot replace it.
        unlink(tmp.c_str());
        return err;
    }
    sync_folder(path);
    savefile_stored();
    return 0;
}

int savefile_write(const char* path, const cJSON* root) {
    char* text = cJSON_Print(root);
    if (!text) {
        SDL_Log("cannot save %s: out of memory", path);
        return 1;
    }
    const std::string whole = std::string(text) + "\n";
    std::free(text);
    const int err = savefile_put(path, whole.data(), whole.size());
    if (err != 0) {
        SDL_Log("cannot save %s: %s", path, std::strerror(err));
        return 1;
    }
    return 0;
}

// Takes over root and deletes it on every path, so the caller must not use it afterwards. result
// starts at 1, so an object not built whole counts as a failed save.
int savefile_commit(const char* path, cJSON* root, bool built, bool* writable) {
    int result = 1;
    if (!built || !root)
        SDL_Log("cannot save %s: out of memory", path);
    else
        result = savefile_write(path, root);
    cJSON_Delete(root);
    if (result != 0) *writable = false;
    return result;
}
