// The show's ten pictures, each drawn by the processor at 640 x 480.
#pragma once
#include "content/canvas.h"

Image draw_komns();   // ray-traced spheres on a checker floor at sunset, soft shadows
Image draw_zoja();    // plasma and ring interference through a cosine palette
Image draw_legnu();   // fractal landscape with lakes, rendered column by column
Image draw_handen();  // a lit, panelled tunnel
Image draw_klaar();   // a spiral galaxy of glowing particles
Image draw_title();   // the production's name "zelvorant" in chrome over a horizon grid
Image draw_nuvoel();  // a Mandelbrot set detail with smooth colouring
Image draw_trevosk(); // the group's logo "trevosk"
Image draw_greets();  // greetings to other groups
// Thumbnails of the other nine pictures, in show order, in a 3 x 3 grid.
Image draw_shots(const Image* others[9]);
