/*
 * Five drawing functions, draw_shots included, each return a picture_w by picture_h picture of one
 * flat colour and ignore any input.
 */
#include "content/pictures.h"
static Image blank() { return {picture_w, picture_h, std::vector<uint32_t>(picture_w * picture_h, 0x204060)}; }
Image draw_title() { return blank(); }
Image draw_nuvoel() { return blank(); }
Image draw_trevosk() { return blank(); }
Image draw_greets() { return blank(); }
Image draw_shots(const Image**) { return blank(); }
