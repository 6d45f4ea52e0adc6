// The mounted archive: its name and its directory, read from the archive's trailer.
#pragma once

// Mounts the archive `name`; fatal when it is missing or not valid.
void pak_mount(const char* name);
