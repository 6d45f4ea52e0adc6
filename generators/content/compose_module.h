// The show's module "mooi.xm", composed and its instruments synthesized here.
#pragma once
#include <cstdint>
#include <vector>

// The whole module file: orders 0 to 11 carry the show, order 12 is the ending.
std::vector<uint8_t> compose_module();
