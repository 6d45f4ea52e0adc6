// Mounting archives: the trailer is read from the end and checked before anything trusts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "res/pak.h"
#include "res/resource.h"
#include "support/pak_fixture.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Points the installed data folder at `folder` (made under the test's working directory when
// `make` is set) for as long as it lives.
struct InstalledFolder {
    // Owns the string whose c_str() installed_data_folder points at, so the folder setting is
    // valid only while this object lives.
    std::string path;
    const char* previous;
    // Relative folders are made absolute against the working directory at construction, so a later
    // change of directory does not move them.
    explicit InstalledFolder(const std::string& folder, bool make = false)
        : path((std::filesystem::current_path() / folder).string()), previous(installed_data_folder)
    {
        if (make)
            std::filesystem::create_directories(path);
        installed_data_folder = path.c_str();
    }
    // Restores whatever folder was set before, so nested or consecutive uses unwind in order.
    ~InstalledFolder() { installed_data_folder = previous; }
    std::string file(const char* name) const { return path + "/" + name; }
};

TEST(PakMount, TheSmallestCompleteArchive)
{
    TempDir dir;
    // 38 bytes: the packed member, then one 25-byte entry (13-byte name, three little-endian
    // 32-bit fields), a 16-bit entry count, and the 6-byte magic. back_offset 5 counts from the
    // entry list back to byte 0, where the packed member begins.
    const Bytes archive = {
        0x18, 0x61, 0x62, 0x63, 0x00,                                      // packed a, b, c
        'a', 'b', 'c', '.', 't', 'x', 't', 0, 0, 0, 0, 0, 0,               // name, 13 bytes
        0x05, 0x00, 0x00, 0x00,                                            // back_offset 5
        0x05, 0x00, 0x00, 0x00,                                            // packed_size 5
        0x03, 0x00, 0x00, 0x00,                                            // unpacked_size 3
        0x01, 0x00,                                                        // entry_count 1
        'k', 'v', 'x', 'a', 'r', 'c'};
    ASSERT_EQ(archive.size(), 38u);
    EXPECT_EQ(make_archive({{"abc.txt", packed_abc(), 3}}), archive);
    write_file("show.pak", archive);
    // pak_mount returns nothing; any failure ends the process, which the other tests catch with
    // EXPECT_EXIT.
    pak_mount("show.pak");
    EXPECT_STREQ(archive_name, "show.pak");
    ASSERT_EQ(entry_count, 1u);
    EXPECT_STREQ(entries[0].name, "abc.txt");
    EXPECT_EQ(entries[0].back_offset, 5u);
    EXPECT_EQ(entries[0].packed_size, 5u);
    EXPECT_EQ(entries[0].unpacked_size, 3u);
    MemFile file = open_resource("abc.txt");
    EXPECT_EQ(file.is_open, 1);
    ASSERT_EQ(file.size, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(file.data), 3), "abc");
    close_resource(file);
}

TEST(PakMount, MagicIgnoresLetterCaseOnly)
{
    struct Case {
        const char* magic;
        bool valid;
    };
    // Besides case variants of the magic, the refused cases change one byte to something that is
    // no case variant of the expected letter, including a zero and a non-ASCII byte.
    const Case cases[] = {
        {"kvxarc", true}, {"KVXARC", true}, {"KvXaRc", true},
        {"kvxarb", false}, {"lvxarc", false}, {"kvxar\0", false}, {"kvx@rc", false},
        {"kvxarC", true}, {"kv arc", false}, {"kvxar\xe3", false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic);
        // Every case rewrites the same file, so each mount reads only that case's magic.
        write_file("m.pak", make_archive({{"abc.txt", packed_abc(), 3}}, c.magic));
        if (c.valid) {
            pak_mount("m.pak");
            EXPECT_EQ(entry_count, 1u);
        } else {
            EXPECT_EXIT(pak_mount("m.pak"), ::testing::ExitedWithCode(1), "error: m.pak is not a valid PAK file");
        }
    }
}

// Byte strings that end in a good magic but whose trailer does not add up.
TEST(PakMount, RefusesTrailersThatDoNotFit)
{
    // In a one-entry archive the name field spans bytes 5..17, back_offset 18..21, packed_size
    // 22..25, unpacked_size 26..29 and the count 30..31; the edits below poke those bytes.
    Bytes entry_outside = make_archive({{"abc.txt", packed_abc(), 3}});
    // Five bytes precede the entry list, so a back_offset of 6 points one byte before the file.
    entry_outside[5 + 13] = 6; // back_offset 6 reaches before the file's first byte
    Bytes size_past_directory = make_archive({{"abc.txt", packed_abc(), 3}});
    // A 5-byte member starting at byte 0 ending at byte 6 overlaps byte 5, where the entry list
    // begins.
    size_past_directory[5 + 17] = 6; // packed_size 6 runs into the directory
    // An empty archive is just count and magic, so bytes 0 and 1 are the little-endian count:
    // 0x0401 is 1025.
    Bytes count_too_high = make_archive({});
    count_too_high[0] = 0x01; // 1025 entries
    count_too_high[1] = 0x04;
    Bytes huge_back_offset = make_archive({{"abc.txt", packed_abc(), 3}});
    // Byte 21 is back_offset's top byte, making the offset at least 0xFF000000.
    huge_back_offset[5 + 16] = 0xFF;
    Bytes count_past_start = make_archive({{"abc.txt", packed_abc(), 3}});
    // Two 25-byte entries plus 8 bytes of count and magic make 58.
    count_past_start[30] = 2; // two entries need 58 bytes of trailer in a 38-byte file
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty file", {}},
        {"magic only", {'k', 'v', 'x', 'a', 'r', 'c'}},
        {"seven bytes", {0, 'k', 'v', 'x', 'a', 'r', 'c'}},
        {"1025 entries", count_too_high},
        {"directory before the start", count_past_start},
        {"member before the start", entry_outside},
        {"member into the directory", size_past_directory},
        {"back offset near 4 GiB", huge_back_offset},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("bad.pak", c.bytes);
        EXPECT_EXIT(pak_mount("bad.pak"), ::testing::ExitedWithCode(1), "error: bad.pak is not a valid PAK file");
    }
}

TEST(PakMount, EmptyDirectoryMountsAndFindsNothing)
{
    TempDir dir;
    // The smallest valid archive: a zero count and the magic, 8 bytes.
    const Bytes archive = {0, 0, 'k', 'v', 'x', 'a', 'r', 'c'};
    write_file("e.pak", archive);
    pak_mount("e.pak");
    EXPECT_EQ(entry_count, 0u);
    // A member missing from the mounted archive, with no loose file either, is fatal and named in
    // brackets.
    EXPECT_EXIT(open_resource("klaar.pcx"), ::testing::ExitedWithCode(1), "error: file not found \\[klaar.pcx\\]");
}

TEST(PakMount, MissingArchiveIsNotFound)
{
    TempDir dir;
    // Points the installed folder at a directory that is never made, so the archive is in neither
    // place.
    InstalledFolder installed("nothing-installed-here");
    EXPECT_EXIT(pak_mount("zelvorant.pak"), ::testing::ExitedWithCode(1), "error: file not found \\[zelvorant.pak\\]");
}

TEST(PakMount, ArchiveNameLongerThan15IsRefused)
{
    TempDir dir;
    // Exactly 15 characters is the longest name accepted.
    write_file("fifteen-chars.x", make_archive({{"abc.txt", packed_abc(), 3}}));
    pak_mount("fifteen-chars.x");
    EXPECT_STREQ(archive_name, "fifteen-chars.x");
    write_file("sixteen-chars.xy", make_archive({{"abc.txt", packed_abc(), 3}}));
    EXPECT_EXIT(pak_mount("sixteen-chars.xy"), ::testing::ExitedWithCode(1),
                "error: archive name too long \\(15 characters at most\\) \\[sixteen-chars.xy\\]");
}

TEST(PakMount, NamesOfThirteenCharactersAndCaseVariants)
{
    TempDir dir;
    write_file("n.pak", make_archive({{"thirteen.char", packed_letter('x'), 1},
                                      {"Same.Name", packed_letter('y'), 1},
                                      {"same.name", packed_letter('z'), 1}}));
    pak_mount("n.pak");
    ASSERT_EQ(entry_count, 3u);
    // The 13-character name fills its field with no zero byte, yet reads back terminated.
    EXPECT_STREQ(entries[0].name, "thirteen.char"); // terminated in memory though not in the file
    EXPECT_STREQ(entries[1].name, "Same.Name");
    EXPECT_STREQ(entries[2].name, "same.name");
    // Lookup ignores letter case; of the two case variants of the same name, the later entry,
    // index 2, is the one expected back.
    EXPECT_EQ(find_member("THIRTEEN.CHAR"), 0);
    EXPECT_EQ(find_member("same.NAME"), 2);
}

TEST(PakMount, MemberDirectlyBeforeTheDirectory)
{
    TempDir dir;
    Bytes archive = make_archive({{"abc.txt", packed_abc(), 3}});
    // Nothing before the archive's own bytes is read, since positions are taken back from the end.
    archive.insert(archive.begin(), 100, 0xAA); // unrelated bytes in front; positions count from the end
    write_file("p.pak", archive);
    pak_mount("p.pak");
    EXPECT_EQ(entries[0].back_offset, entries[0].packed_size);
    MemFile file = open_resource("abc.txt");
    ASSERT_EQ(file.size, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(file.data), 3), "abc");
    close_resource(file);
}

TEST(PakMount, MountingAgainReplacesTheDirectory)
{
    TempDir dir;
    write_file("one.pak", make_archive({{"a", packed_letter('a'), 1}, {"b", packed_letter('b'), 1}}));
    write_file("two.pak", make_archive({{"c", packed_letter('c'), 1}}));
    pak_mount("one.pak");
    pak_mount("two.pak");
    EXPECT_STREQ(archive_name, "two.pak");
    EXPECT_EQ(entry_count, 1u);
    // A lookup that finds nothing returns -1.
    EXPECT_EQ(find_member("b"), -1); // slot 1 still holds b, but beyond the count
    EXPECT_EQ(find_member("c"), 0);
}

// The working directory's archive first; only when it has none, the installed one.
TEST(PakMountInstalled, WorkingDirectoryArchiveWinsOverTheInstalledOne)
{
    TempDir dir;
    InstalledFolder installed("usr/share/games/zelvorant", true);
    write_file(installed.file("zelvorant.pak").c_str(), make_archive({{"mooi.xm", packed_letter('i'), 1}}));
    write_file("zelvorant.pak", make_archive({{"mooi.xm", packed_letter('w'), 1}}));
    pak_mount("zelvorant.pak");
    // Found in the working directory, the path is the bare name as given.
    EXPECT_STREQ(archive_path, "zelvorant.pak");
    MemFile file = open_resource("mooi.xm");
    ASSERT_EQ(file.size, 1u);
    EXPECT_EQ(file.data[0], 'w');
    close_resource(file);
}

TEST(PakMountInstalled, InstalledArchiveWhenTheWorkingDirectoryHasNone)
{
    TempDir dir;
    InstalledFolder installed("usr/share/games/zelvorant", true);
    write_file(installed.file("zelvorant.pak").c_str(),
               make_archive({{"mooi.xm", packed_letter('i'), 1}, {"tit.jpg", packed_abc(), 3}}));
    pak_mount("zelvorant.pak");
    EXPECT_STREQ(archive_name, "zelvorant.pak");
    // From the installed folder, archive_name stays the bare name while archive_path is the full
    // installed path.
    EXPECT_EQ(archive_path, installed.file("zelvorant.pak"));
    MemFile member = open_resource("mooi.xm");
    ASSERT_EQ(member.size, 1u);
    EXPECT_EQ(member.data[0], 'i');
    close_resource(member);
    // A loose file in the working directory still wins over the installed archive's member.
    write_file("tit.jpg", {'l', 'o', 'o', 's', 'e'});
    MemFile loose = open_resource("tit.jpg");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(loose.data), loose.size), "loose");
    close_resource(loose);
    std::vector<uint8_t> unpacked(3);
    // The member itself is still reachable by its index, unpacked into a caller buffer of its
    // unpacked size.
    ASSERT_TRUE(unpack_member(uint32_t(find_member("tit.jpg")), unpacked.data()));
    EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), "abc");
}

TEST(PakMountInstalled, NeitherPlaceNamesBothBeforeTheFatalError)
{
    TempDir dir;
    InstalledFolder installed("usr/share/games/zelvorant", true);
    const std::string here = std::filesystem::current_path().string();
    // The first line names both places looked in; any lines may follow before the fatal error
    // line.
    EXPECT_EXIT(pak_mount("zelvorant.pak"), ::testing::ExitedWithCode(1),
                "^zelvorant.pak is neither in the working directory \\(" + here + "\\) nor in " +
                    installed.path + "\n(.*\n)*error: file not found \\[zelvorant.pak\\]\n");
}

TEST(PakMountInstalled, OnlyBareNamesLookInTheInstalledFolder)
{
    TempDir dir;
    InstalledFolder installed("share", true);
    std::filesystem::create_directories("share/sub");
    write_file("share/sub/z.pak", make_archive({{"a", packed_letter('a'), 1}}));
    write_file(installed.file("z.pak").c_str(), make_archive({{"a", packed_letter('a'), 1}}));
    // A name with a folder means that file, nowhere else; a bare name finds the installed copy.
    EXPECT_EXIT(pak_mount("sub/z.pak"), ::testing::ExitedWithCode(1), "^error: file not found \\[sub/z.pak\\]");
    // A bare name falls back to the installed folder when the working directory has no such file.
    pak_mount("z.pak");
    EXPECT_EQ(archive_path, installed.file("z.pak"));
    // The same file named with its folder, relative to the working directory, mounts from there.
    pak_mount("share/sub/z.pak");
    EXPECT_STREQ(archive_path, "share/sub/z.pak");
}

TEST(PakMountInstalled, NoInstalledFolderNoExtraLine)
{
    TempDir dir;
    const char* previous = installed_data_folder;
    // With an empty installed folder the output starts straight with the error line, as the
    // leading ^ requires.
    installed_data_folder = "";
    EXPECT_EXIT(pak_mount("zelvorant.pak"), ::testing::ExitedWithCode(1), "^error: file not found \\[zelvorant.pak\\]");
    installed_data_folder = previous;
}

TEST(PakMountInstalled, AnInvalidInstalledArchiveIsNamedByItsPath)
{
    TempDir dir;
    InstalledFolder installed("data", true);
    // Found only in the installed folder and invalid, it is named in the error by its full path.
    write_file(installed.file("zelvorant.pak").c_str(), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 'k'});
    EXPECT_EXIT(pak_mount("zelvorant.pak"), ::testing::ExitedWithCode(1),
                "error: " + installed.file("zelvorant.pak") + " is not a valid PAK file");
}

TEST(PakLoadDirectory, StepsOnBytesInMemory)
{
    const Bytes archive = make_archive({{"abc.txt", packed_abc(), 3}});
    // Given the last 8 bytes and the file size, the result is 1 for the full 38 bytes; at 32
    // bytes, 8 + 25 = 33 bytes of trailer do not fit, giving -1.
    EXPECT_EQ(pak_check_tail(archive.data() + archive.size() - 8, archive.size()), 1);
    EXPECT_EQ(pak_check_tail(archive.data() + archive.size() - 8, 32), -1); // directory would start before byte 0
    // The entry list starts at byte 5; the call passing 5 as its last argument loads, and the one
    // passing 4 is refused.
    EXPECT_TRUE(pak_load_directory(archive.data() + 5, 1, 5));
    EXPECT_FALSE(pak_load_directory(archive.data() + 5, 1, 4));
    // A refused load leaves no entries counted.
    EXPECT_EQ(entry_count, 0u);
}

} // namespace
