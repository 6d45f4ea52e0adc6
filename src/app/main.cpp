// The show's entry: hands the arguments to the demo script as one writable command-line text.
#include <string>
#include <vector>

#include "app/demo.h"

int main(int argc, char** argv)
{
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            joined += ' ';
        joined += argv[i];
    }
    std::vector<char> command_text(joined.begin(), joined.end());
    command_text.push_back('\0');
    constexpr int32_t show_normal = 1; // the show-window code a desktop launch gets
    run_demo(command_text.data(), nullptr, show_normal);
}
