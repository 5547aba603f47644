// The player's own files (records, settings): read whole, checked for their
// format word and version, and written whole to a temporary file that is
// flushed to the disk and renamed over the old one, so a crash or a full
// disk leaves the old file or the new one, never half of either.
//
// A missing file is a first run and says nothing. Everything else that
// keeps a file from being used is said in one line, and the game plays on
// with defaults: a file that cannot be read, or is from another format
// version, is left as it is and nothing is written over it this run; a file
// that is not what it claims (bad JSON, another format word, no version) is
// kept aside as <name>.corrupt first, and only then may a fresh one be
// written.
#pragma once

#include <cstddef>
#include <string>

struct cJSON;

enum class SaveLoad {
    Fresh,   // no file: defaults, and saving may create it
    Loaded,  // *root is the file's object (the caller deletes it)
    Refused, // said why; defaults, and *writable says whether saving may go on
};

// Reads path. writable: whether a later savefile_write may replace the file.
SaveLoad savefile_load(const char* path, const char* format, int version, cJSON** root, bool* writable);
// A new object holding "format" and "version" first, as a file to write
// starts; null (said) when out of memory.
cJSON* savefile_new(const char* format, int version);
// Writes size bytes to path as above (whole beside it, flushed, renamed
// over it, the folder flushed): 0, or the errno value of what failed.
int savefile_put(const char* path, const char* bytes, std::size_t size);
// Writes root to path as above; 0, or 1 after one line saying why.
int savefile_write(const char* path, const cJSON* root);
// The end of every save: root written when it was built whole (built false:
// memory ran out while making it, said in one line), then deleted; a file
// that could not be written is not tried again this run (*writable false),
// so an unwritable folder says so once. 0, or 1.
int savefile_commit(const char* path, cJSON* root, bool built, bool* writable);
// Moves path aside as path.corrupt (or .corrupt-2 ... -9 when those are
// taken): the name it got, or "" (errno says why) when it could not.
std::string savefile_keep_aside(const char* path);
// The bytes of a regular file of at most max bytes: 0, or the errno value
// (EFBIG when it is longer, EISDIR or EINVAL for a folder or another kind).
int savefile_slurp(const char* path, std::size_t max, std::string* out);
// Says that a file in the player's folder was replaced or moved. In a web
// page that folder lives in memory over the browser's storage, and the page
// copies the change back; elsewhere the disk already has it.
void savefile_stored();
