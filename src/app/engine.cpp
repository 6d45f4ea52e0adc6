// Start-up, command-line options, the start-up log, fatal errors and the early ways out.
#include "app/engine.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "gfx/frame.h"
#include "music/music.h"
#include "platform/system.h"

char* command_line = nullptr;
void* instance_handle = nullptr;
int32_t show_command = 0;
bool fullscreen = true;
const char* window_title = nullptr;

// Plain ASCII on purpose: the options are English words and the locale must not matter.
static void upper_case_ascii(char* text)
{
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z')
            *text = char(*text - 'a' + 'A');
}

static void write_log()
{
    FILE* log = std::fopen("log.txt", "w+");
    if (!log)
        return; // the log is a courtesy; the show runs without it
    static const char rule[] = "+++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++\n";
    static_assert(sizeof rule - 2 == 65);
    std::fputs(rule, log);
    std::fputs("+++ ", log);
    std::fputs(engine_banner, log);
    std::fputs("\n", log);
    std::fputs(rule, log);
    std::fclose(log);
}

void engine_init(char* command_text, void* instance, int32_t show_code)
{
    upper_case_ascii(command_text);
    command_line = command_text;
    instance_handle = instance;
    show_command = show_code;
    if (has_option("log"))
        write_log();
    build_fade_table();
    fullscreen = !has_option("windowed");
    window_title = engine_banner;
}

bool has_option(const char* name)
{
    if (!command_line)
        return false;
    char upper[64];
    std::snprintf(upper, sizeof upper, "%s", name);
    upper_case_ascii(upper);
    return std::strstr(command_line, upper) != nullptr;
}

void fatal_error(const char* format, ...)
{
    char message[800];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    constexpr size_t text_size = 1024; // "error: " + 799 characters + "\n" fits
    char* text = static_cast<char*>(std::malloc(text_size));
    std::snprintf(text, text_size, "error: %s\n", message);

    // Said before the shutdown, so the reason is on record even if shutting down fails too.
    std::fputs(text, stderr);
    engine_shutdown();
    show_error_box("error", text);
    end_process(1);
}

void quit_now()
{
    engine_shutdown();
    end_process(1);
}

void engine_shutdown()
{
    music_shutdown();
    display_close();
}
