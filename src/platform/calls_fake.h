// The one record the platform doubles share: every call they take, in order, as a short text,
// and the calls a test wants to fail.
#pragma once
#include <set>
#include <string>
#include <vector>

extern std::vector<std::string> fake_calls;   // e.g. "set_display_mode 640x480x32"
extern std::set<std::string> fake_failing_calls; // whole call texts, or operation names alone
extern std::multiset<std::string> fake_failing_once; // the same, each entry failing one call

// Records `call`; true when the test asked for it to fail, by its whole text or its first word
// (an entry of fake_failing_once is used up by the call it fails).
bool fake_call(const std::string& call);

// How many recorded calls start with `prefix`.
int fake_count_calls(const std::string& prefix);

// Forgets the record and the failures.
void fake_calls_reset();
