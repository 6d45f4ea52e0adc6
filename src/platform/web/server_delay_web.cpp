// A page's sound goes through the browser, which has no sound server to ask.
#include "platform/server_delay.h"

void server_delay_watch(uint32_t) {}
void server_delay_stop() {}
uint64_t server_delay_frames()
{
    return 0;
}
