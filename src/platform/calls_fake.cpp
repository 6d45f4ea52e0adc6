// The call record the platform doubles share.
#include "platform/calls_fake.h"

std::vector<std::string> fake_calls;
std::set<std::string> fake_failing_calls;
std::multiset<std::string> fake_failing_once;

bool fake_call(const std::string& call)
{
    fake_calls.push_back(call);
    // The operation is the text up to the first space, or the whole text when it has none:
    // "set_display_mode 640x480x32" gives "set_display_mode".
    const std::string operation = call.substr(0, call.find(' '));
    // Lasting failures are checked first and use nothing up; otherwise one once-entry is spent,
    // the whole text's before the operation's, so a name entered twice fails two calls.
    if (fake_failing_calls.count(call) != 0 || fake_failing_calls.count(operation) != 0)
        return true;
    for (const std::string& name : {call, operation}) {
        const auto once = fake_failing_once.find(name);
        if (once != fake_failing_once.end()) {
            fake_failing_once.erase(once);
            return true;
        }
    }
    return false;
}

int fake_count_calls(const std::string& prefix)
{
    int count = 0;
    // rfind at position 0 is a starts-with test; an empty prefix counts every call.
    for (const std::string& call : fake_calls)
        count += call.rfind(prefix, 0) == 0;
    return count;
}

void fake_calls_reset()
{
    fake_calls.clear();
    fake_failing_calls.clear();
    fake_failing_once.clear();
}
