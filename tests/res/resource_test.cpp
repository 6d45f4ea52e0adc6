// Memory files: where a name is found, what a read copies, and the ends of a file's life.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "res/pak.h"
#include "res/resource.h"
#include "support/pak_fixture.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies exactly size bytes from data, so zero bytes inside a file stay in the string and the
// comparison sees the whole contents.
static std::string contents(const MemFile& file)
{
    return std::string(reinterpret_cast<const char*>(file.data), file.size);
}

// The loose file is written after the archive is mounted and still takes precedence. Its bytes
// include zero, CR LF and 0xFF, so the exact comparison fails if any byte is translated or if the
// copy stops at a zero.
TEST(OpenResource, LooseFileWinsOverTheMember)
{
    TempDir dir;
    write_file("z.pak", make_archive({{"klaar.pcx", packed_abc(), 3}}));
    pak_mount("z.pak");
    const Bytes loose = {'l', 0, 'o', '\r', '\n', 0xFF};
    write_file("klaar.pcx", loose);
    MemFile file = open_resource("klaar.pcx");
    EXPECT_EQ(file.is_open, 1);
    EXPECT_EQ(file.position, 0u);
    EXPECT_EQ(Bytes(file.data, file.data + file.size), loose);
    close_resource(file);
}

// Members 3 and 7 have names that differ only in case, with six unrelated members around them.
// Every spelling looked up gets the contents of member 7, the later of the two in directory order.
TEST(OpenResource, LastOfTheCaseVariantsWins)
{
    TempDir dir;
    std::vector<FixtureMember> members;
    for (int i = 0; i < 8; ++i)
        members.push_back({"other" + std::to_string(i), packed_letter(char('0' + i)), 1});
    members[3] = {"a.pcx", packed_letter('3'), 1};
    members[7] = {"A.PCX", packed_letter('7'), 1};
    write_file("z.pak", make_archive(members));
    pak_mount("z.pak");
    for (const char* name : {"a.pcx", "A.Pcx", "A.PCX"}) {
        SCOPED_TRACE(name);
        MemFile file = open_resource(name);
        EXPECT_EQ(contents(file), "7");
        close_resource(file);
    }
}

TEST(OpenResource, NameMustMatchWhole)
{
    TempDir dir;
    write_file("z.pak", make_archive({{"klaar.pcx", packed_abc(), 3}}));
    pak_mount("z.pak");
    for (const char* name : {"klaar", "klaar.pcx2", "klaar.pc", "lkaar.pcx"}) {
        SCOPED_TRACE(name);
        // EXPECT_EXIT runs the open in a child process and matches the message as a regular
        // expression, which is why the brackets are escaped. The name echoed in the message is the
        // one asked for.
        EXPECT_EXIT(open_resource(name), ::testing::ExitedWithCode(1),
                    "error: file not found \\[" + std::string(name) + "\\]");
    }
}

TEST(OpenResource, ZeroLengthLooseFile)
{
    TempDir dir;
    write_file("empty.bin", {});
    // An empty loose file still opens as a file, and a one-byte read from it returns 0 instead of
    // failing.
    MemFile file = open_resource("empty.bin");
    EXPECT_EQ(file.is_open, 1);
    EXPECT_EQ(file.size, 0u);
    uint8_t byte = 0x55;
    EXPECT_EQ(read_resource(file, &byte, 1), 0u);
    close_resource(file);
}

TEST(OpenResource, AFolderOfThatNameIsNotAFile)
{
    TempDir dir;
    write_file("z.pak", make_archive({{"music", packed_abc(), 3}}));
    pak_mount("z.pak");
    // A folder with the member's name in the working directory is not taken as a loose file, so
    // the lookup falls through to the archive.
    std::filesystem::create_directory("music");
    MemFile file = open_resource("music");
    EXPECT_EQ(contents(file), "abc");
    close_resource(file);
}

TEST(OpenResource, VanishedArchiveGivesAnOpenEmptyFile)
{
    TempDir dir;
    write_file("z.pak", make_archive({{"abc.txt", packed_abc(), 3}}));
    pak_mount("z.pak");
    // The archive disappears after mounting. Opening then neither fails nor exits, and gives an
    // open file with no data and size 0.
    std::filesystem::remove("z.pak");
    MemFile file = open_resource("abc.txt");
    EXPECT_EQ(file.is_open, 1);
    EXPECT_EQ(file.size, 0u);
    EXPECT_EQ(file.data, nullptr);
    uint8_t byte = 0;
    EXPECT_EQ(read_resource(file, &byte, 1), 0u);
    close_resource(file);
}

TEST(OpenResource, DamagedMembersEndTheProgram)
{
    const Bytes ends_early = {0x60, 'a', 0x00}; // one byte where the directory promises three
    const Bytes runs_out = {0x18, 0x61, 0x62};  // no end marker
    const Bytes reaches_back = {0xC0, 0x03};    // copies before the first byte
    TempDir dir;
    for (const Bytes& packed : {ends_early, runs_out, reaches_back}) {
        write_file("z.pak", make_archive({{"abc.txt", packed, 3}}));
        pak_mount("z.pak");
        // The lookup uses a different case, while the message reports the name as stored in the
        // directory. Each pass rewrites and remounts the same archive path.
        EXPECT_EXIT(open_resource("ABC.txt"), ::testing::ExitedWithCode(1),
                    "error: corrupt archive member \\[abc.txt\\]");
    }
}

TEST(OpenResource, ArchiveShortenedAfterMountingIsDamage)
{
    TempDir dir;
    write_file("z.pak", make_archive({{"abc.txt", packed_abc(), 3}}));
    pak_mount("z.pak");
    // The new file holds only a zero member count and the magic, as make_archive writes for an
    // empty archive. The member recorded at mount time is then reported as corrupt, not as
    // missing.
    write_file("z.pak", {0, 0, 'k', 'v', 'x', 'a', 'r', 'c'});
    EXPECT_EXIT(open_resource("abc.txt"), ::testing::ExitedWithCode(1),
                "error: corrupt archive member \\[abc.txt\\]");
}

TEST(ReadResource, CopiesWhatRemains)
{
    TempDir dir;
    write_file("f.bin", {1, 2, 3, 4, 5});
    MemFile file = open_resource("f.bin");
    struct Step {
        uint32_t count;
        uint32_t copied;
        uint32_t position;
    };
    // Each step is the requested count, the bytes copied and the position afterwards. At position
    // 2 of 5, asking for 10 copies the last 3; at the end every request copies 0. The call cuts
    // counts to 16, so the 0xFFFFFFFF step passes 16.
    const Step steps[] = {{0, 0, 0}, {2, 2, 2}, {0, 0, 2}, {10, 3, 5}, {1, 0, 5}, {0xFFFFFFFFu, 0, 5}};
    Bytes got;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.count);
        uint8_t buffer[16];
        std::memset(buffer, 0xEE, sizeof buffer);
        EXPECT_EQ(read_resource(file, buffer, s.count < 16 ? s.count : 16), s.copied);
        EXPECT_EQ(file.position, s.position);
        got.insert(got.end(), buffer, buffer + s.copied);
        EXPECT_EQ(buffer[s.copied], 0xEE); // nothing beyond the copied bytes
    }
    EXPECT_EQ(got, (Bytes{1, 2, 3, 4, 5}));
    close_resource(file);
}

TEST(ReadResource, WholeCountNearTheLimitDoesNotOverflow)
{
    TempDir dir;
    write_file("f.bin", {1, 2, 3});
    MemFile file = open_resource("f.bin");
    uint8_t buffer[3];
    file.position = 1;
    // With position 1, position + count is 0x100000000, which wraps to 0 in 32 bits. The copy must
    // still be limited to size - position = 2, or it would run past the three-byte buffer.
    EXPECT_EQ(read_resource(file, buffer, 0xFFFFFFFFu), 2u);
    EXPECT_EQ(buffer[0], 2);
    EXPECT_EQ(buffer[1], 3);
    close_resource(file);
}

TEST(CloseResource, ClosedFileIsMarkedAndReadsAreFatal)
{
    TempDir dir;
    write_file("f.bin", {1, 2, 3});
    MemFile file = open_resource("f.bin");
    close_resource(file);
    EXPECT_EQ(file.data, nullptr);
    EXPECT_EQ(file.size, 0xFFFFFFFFu);
    EXPECT_EQ(file.is_open, 0);
    close_resource(file); // the second close releases nothing
    EXPECT_EQ(file.is_open, 0);
    uint8_t byte = 0;
    // A read on a closed file exits with code 1, whereas a read at the end of an open file just
    // returns 0.
    EXPECT_EXIT(read_resource(file, &byte, 1), ::testing::ExitedWithCode(1), "error: file not opened!");
    MemFile odd{nullptr, 0, 0, 2}; // only the value 1 counts as open
    EXPECT_EXIT(read_resource(odd, &byte, 1), ::testing::ExitedWithCode(1), "error: file not opened!");
}

} // namespace
