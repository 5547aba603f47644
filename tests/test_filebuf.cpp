// The whole-file buffer: what it holds after each kind of read, and who
// owns the block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "filebuf.hpp"
#include "support.hpp"

using testing_support::ScratchDir;
using testing_support::write_file;

// Checks the global filebuf, which holds the last file read until filebuf_deinit frees it or
// filebuf_disown passes it on. filebuf_read returns 0 or 1 and stores the size only on success.
// Since the tests share that global, those that read a file finish by releasing it.
TEST(Filebuf, ReadsEveryByteAndAddsAZero) {
    ScratchDir dir;
    // The explicit length keeps the bytes after the embedded zero; a constructor taking only the
    // literal would stop at "ab".
    const std::string bytes("ab\0cd\n", 6);
    write_file("f.bin", bytes);
    std::size_t size = 0;
    ASSERT_EQ(filebuf_read("f.bin", &size), 0);
    ASSERT_EQ(size, bytes.size()) << "the embedded zero counts";
    EXPECT_EQ(std::string(filebuf, size), bytes);
    EXPECT_EQ(filebuf[size], '\0');
    filebuf_deinit();
}

TEST(Filebuf, SecondReadReplacesFirst) {
    ScratchDir dir;
    write_file("a.txt", "first file, the longer one");
    write_file("b.txt", "second");
    std::size_t size = 0;
    ASSERT_EQ(filebuf_read("a.txt", &size), 0);
    ASSERT_EQ(filebuf_read("b.txt", nullptr), 0) << "a null size is allowed";
    EXPECT_EQ(size, 26u) << "a null size stores nothing";
    EXPECT_STREQ(filebuf, "second");
    filebuf_deinit(); // LeakSanitizer reports the first block if it was kept
    EXPECT_EQ(filebuf, nullptr);
}

TEST(Filebuf, EmptyFileFailsLeavingOneZeroByte) {
    ScratchDir dir;
    write_file("old.txt", "old");
    write_file("empty.txt", "");
    ASSERT_EQ(filebuf_read("old.txt", nullptr), 0);
    // 99 is a marker: finding it unchanged shows that a failed read does not write the size.
    std::size_t size = 99;
    testing::internal::CaptureStderr();
    EXPECT_EQ(filebuf_read("empty.txt", &size), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("filebuf_read: ", 0), 0u) << err;
    EXPECT_EQ(size, 99u);
    // Unlike a file that cannot be opened, an empty one has already replaced "old" when the read
    // fails.
    ASSERT_NE(filebuf, nullptr);
    EXPECT_EQ(filebuf[0], '\0');
    filebuf_deinit();
}

// Failures before the allocation keep the earlier text where it was.
TEST(Filebuf, UnopenableOrUnseekableKeepsPreviousBuffer) {
    ScratchDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // With bytes waiting in the pipe, the refusal must come from the file type and not from there
    // being nothing to read.
    ASSERT_EQ(write(fds[1], "xyz", 3), 3);
    const struct {
        std::string path;
        std::string why;
    } rows[] = {
        {"missing.txt", "No such file or directory"},
        {"/proc/self/fd/" + std::to_string(fds[0]), "/proc/self/fd/" + std::to_string(fds[0]) + " is not a regular file"},
    };
    write_file("keep.txt", "kept");
    ASSERT_EQ(filebuf_read("keep.txt", nullptr), 0);
    char* before = filebuf;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        std::size_t size = 7;
        testing::internal::CaptureStderr();
        EXPECT_EQ(filebuf_read(row.path.c_str(), &size), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("filebuf_read: ") + row.why + "\n");
        EXPECT_EQ(size, 7u);
        // Comparing the pointer as well as the text rules out a fresh copy with the same content.
        EXPECT_EQ(filebuf, before);
        EXPECT_STREQ(filebuf, "kept");
    }
    close(fds[0]);
    close(fds[1]);
    filebuf_deinit();
}

TEST(Filebuf, DisownHandsTheBlockOver) {
    ScratchDir dir;
    // Nothing is held yet, so there is no block to hand over.
    EXPECT_EQ(filebuf_disown(), nullptr);
    write_file("t.txt", "text");
    ASSERT_EQ(filebuf_read("t.txt", nullptr), 0);
    char* block = filebuf_disown();
    EXPECT_EQ(filebuf, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "text");
    filebuf_deinit(); // must not free the block a second time
    // The block has to be released with std::free, not delete[].
    std::free(block);
}
