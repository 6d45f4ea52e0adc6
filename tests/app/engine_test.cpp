// Start-up, options, the log file and the early ways out.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/engine.h"
#include "gfx/frame.h"
#include "support/temp_dir.h"

namespace {

// Reads the named file whole, in binary so the bytes stay as written; a file that cannot be opened
// reads as an empty string.
static std::string read_file(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Hands engine_init the string's own buffer rather than a copy, because engine_init upper-cases
// the text in place and keeps that pointer as command_line; the null instance handle and show
// command 1 are what the later test expects back.
static void init_with(std::string& text)
{
    engine_init(text.data(), nullptr, 1);
}

TEST(HasOption, MatchesCaseInsensitiveSubstrings)
{
    struct Case {
        const char* command_line;
        bool windowed;
        bool log;
    };
    // The match is a case-insensitive substring test on the whole command line: "nowindowed" and
    // "catalog" match, while a shorter word or one broken by spaces does not.
    const Case cases[] = {
        {"", false, false},
        {"windowed", true, false},
        {"WINDOWED", true, false},
        {"-WINDOWED", true, false},
        {"/Windowed log", true, true},
        {"nowindowed", true, false}, // only the substring counts
        {"catalog", false, true},    // LOG inside a longer word
        {"window", false, false},
        {"wind owed lo g", false, false},
    };
    // The log is named relative to the working folder, so the whole loop runs in one temporary
    // folder and each case removes the log it made.
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("command line '") + c.command_line + "'");
        std::string text = c.command_line;
        init_with(text);
        EXPECT_EQ(has_option("windowed"), c.windowed);
        EXPECT_EQ(has_option("Log"), c.log);
        // Full screen is the default and only the windowed option turns it off.
        EXPECT_EQ(fullscreen, !c.windowed);
        EXPECT_EQ(std::filesystem::exists("log.txt"), c.log);
        // Removed so the next case starts with no log and the existence check holds per case.
        std::filesystem::remove("log.txt");
    }
}

TEST(EngineInit, UpperCasesOnlyAsciiLettersInPlace)
{
    // Bytes above 0x7F and the punctuation just beside the letter ranges must come back unchanged;
    // only a to z are raised.
    std::string text = "Log \xe9t\xc3\xa9 z{`@[ 09";
    init_with(text);
    EXPECT_EQ(text, "LOG \xe9T\xc3\xa9 Z{`@[ 09");
    EXPECT_EQ(command_line, text.data());
    EXPECT_STREQ(window_title, "mvz/win v1.0 (alpha)");
    EXPECT_EQ(instance_handle, nullptr);
    EXPECT_EQ(show_command, 1);
    ASSERT_NE(fade_table, nullptr);
}

TEST(EngineInit, WritesTheLogOnceAndReplacesItOnTheNextRun)
{
    TempDir dir;
    const std::string rule(65, '+');
    const std::string expected = rule + "\n+++ mvz/win v1.0 (alpha)\n" + rule + "\n";
    // The second run must find exactly one banner, so engine_init replaces an existing log rather
    // than appending to it.
    for (int run = 0; run < 2; ++run) {
        std::string text = "log";
        init_with(text);
        EXPECT_EQ(read_file("log.txt"), expected) << "run " << run;
    }
}

TEST(EngineInit, RunsWithoutTheLogWhenItCannotBeCreated)
{
    TempDir dir;
    std::filesystem::create_directory("log.txt"); // fopen of a directory for writing fails
    std::string text = "log windowed";
    // Start-up goes on without a log and still honours the other option.
    init_with(text);
    EXPECT_FALSE(fullscreen);
}

TEST(FatalError, SaysTheMessageAndEndsWithCodeOne)
{
    // Each message goes to standard error after "error: " with one line break added, and the
    // process ends with code 1.
    EXPECT_EXIT(fatal_error("file not found [%s]", "klaar.pcx"), ::testing::ExitedWithCode(1),
                "^error: file not found \\[klaar.pcx\\]\n$");
    // the version message brings its own line break: two in all
    EXPECT_EXIT(fatal_error("wrong BASS version (check bass.dll)\n"),
                ::testing::ExitedWithCode(1), "^error: wrong BASS version \\(check bass.dll\\)\n\n$");
}

TEST(FatalError, CutsAnOverlongMessageAt799Characters)
{
    // A 2000-character message comes out as its first 799 characters followed by the added line
    // break.
    const std::string name(2000, 'x');
    EXPECT_EXIT(fatal_error("%s", name.c_str()), ::testing::ExitedWithCode(1),
                "^error: x{799}\n$");
}

TEST(QuitNow, EndsWithCodeOneAndNoMessage)
{
    // The empty pattern means nothing at all is written to standard error.
    EXPECT_EXIT(quit_now(), ::testing::ExitedWithCode(1), "^$");
}

} // namespace
