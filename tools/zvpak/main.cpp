// zvpak, the archive tool: makes, lists, unpacks and checks the show's archives, and previews
// the pictures in them as the show decodes them.
#include <cstdio>
#include <cstring>

#include "cli/tool_error.h"
#include "zvpak/commands.h"

static const ZvpakCommand commands[] = {
    {"create", "ARCHIVE FILE...", zvpak_create},
    {"list", "ARCHIVE", zvpak_list},
    {"extract", "ARCHIVE [-C DIR] [NAME...]", zvpak_extract},
    {"verify", "ARCHIVE", zvpak_verify},
    {"preview", "[--archive ARCHIVE] NAME OUT.tga", zvpak_preview},
};

static int print_usage()
{
    std::fputs("usage:\n", stderr);
    for (const ZvpakCommand& c : commands)
        std::fprintf(stderr, "  zvpak %s %s\n", c.name, c.usage);
    return zvpak_usage_error;
}

int main(int argc, char** argv)
{
    tool_name = "zvpak";
    if (argc < 2)
        return print_usage();
    for (const ZvpakCommand& c : commands)
        if (std::strcmp(argv[1], c.name) == 0)
            return c.run(argc - 2, argv + 2);
    std::fprintf(stderr, "zvpak: unknown command [%s]\n", argv[1]);
    return print_usage();
}
