// In a browser a presented frame is seen only once the page has the control back.
#include "platform/frame_shown.h"
#include "platform/web/page.h"

void frame_shown()
{
    page_frame_shown();
}
