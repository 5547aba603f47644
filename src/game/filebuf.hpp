// One program-wide buffer holding the last file read whole, zero-terminated.
#pragma once

#include <cstddef>

extern char* filebuf; // null, or the last file's bytes plus a 0; owned by the module

// 0 on success (length stored in *size when size is non-null); 1 on failure
// after a line on stderr prefixed "filebuf_read: " (the system's message, or
// the path and why: empty, a directory, not a regular file). Anything but a
// regular file is refused without being opened, so a FIFO never blocks.
// Failing before the allocation keeps the old buffer.
int filebuf_read(const char* path, std::size_t* size);
char* filebuf_disown(); // hands the buffer over (free it); filebuf becomes null
void filebuf_deinit();  // releases the buffer, if any
