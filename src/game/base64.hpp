// Standard base64 (RFC 4648, "+/" and "=" padding). Neither function checks
// room at dest.
#pragma once

#include <cstddef>
#include <cstdint>

// Needs 3 bytes at dest per 4 characters of src. Returns the byte after the
// last one written, or null when the text is malformed (what was decoded
// before the fault stays). A non-digit where a group starts ends the text.
uint8_t* b64tobin(uint8_t* dest, const char* src);

// Needs 4 characters per started group of 3 bytes, plus the terminating 0.
// Returns the terminating 0.
char* bintob64(char* dest, const uint8_t* src, std::size_t size);
