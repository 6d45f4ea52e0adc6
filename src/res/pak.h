// The mounted archive: its name and its directory, read from the archive's trailer.
#pragma once
#include <cstdint>
#include <cstdio>

// One directory entry; member i's packed bytes end where the directory starts, back_offset
// bytes after their first byte.
struct PakEntry {
    char name[16];          // the 13 name bytes of the file and 3 zero bytes: always terminated
    uint32_t back_offset;   // from the member's first packed byte forward to the directory
    uint32_t packed_size;   // packed bytes in the archive
    uint32_t unpacked_size; // bytes the member unpacks to
};

// The trailer, read from the end of the file: entries, the 16-bit count, the magic letters.
constexpr uint32_t pak_max_entries = 1024;
constexpr uint32_t pak_entry_size = 25;
constexpr uint32_t pak_name_size = 13;
constexpr uint32_t pak_tail_size = 8;
constexpr char pak_magic[] = "kvxarc";
constexpr uint32_t pak_max_archive_name = 15;

// The mounted directory. Written only by mounting; open_resource reads it.
extern char archive_name[16];              // the mounted archive's file name; empty before a mount
extern char archive_path[4096];            // where it was opened: the name, or the data folder's copy
extern uint32_t entry_count;               // valid slots in `entries`; 0 before a mount
extern PakEntry entries[pak_max_entries];  // directory entry i in slot i

// The folder an installed show keeps its archive in, fixed when the program is built; empty
// when there is none. Tests point it elsewhere.
extern const char* installed_data_folder;

// Mounts the archive `name` from the working directory. When that has no file of the name and
// `name` is a bare file name, the copy in installed_data_folder is mounted instead; when that
// is missing too, one line on stderr names both places before the fatal error. Fatal when it is
// missing, not valid, or its name is longer than 15 characters.
void pak_mount(const char* name);

// The mounted archive opened read-only as raw bytes, from where it was mounted; null when it
// cannot be opened (any more).
FILE* open_archive();

// The steps of mounting on bytes already read, for the tools and the fuzzers.
// Checks an archive's last 8 bytes (entry count, magic in any letter case) against its length;
// returns the entry count, or -1 when the trailer is not valid.
int32_t pak_check_tail(const uint8_t* tail, uint64_t archive_length);
// Fills the directory from `count` 25-byte entries that start `directory_start` bytes into the
// archive. False, leaving the directory empty, when a member lies outside the bytes before it.
bool pak_load_directory(const uint8_t* directory, uint32_t count, uint64_t directory_start);
