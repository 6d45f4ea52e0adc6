// zvpak's commands: each takes the arguments after its own name and returns the exit code.
// A new command is one function in its own file, declared here and listed in main.cpp's table.
#pragma once

struct ZvpakCommand {
    const char* name;
    const char* usage; // the arguments after the command's name
    int (*run)(int argc, char** argv);
};

int zvpak_create(int argc, char** argv);
int zvpak_list(int argc, char** argv);
int zvpak_extract(int argc, char** argv);
int zvpak_verify(int argc, char** argv);
int zvpak_preview(int argc, char** argv);

// Exit codes besides 0 (done): 1 when the work failed, 2 when the command line was wrong.
constexpr int zvpak_failed = 1;
constexpr int zvpak_usage_error = 2;
