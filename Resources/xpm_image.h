#pragma once
// Reads XPM source compiled into the program. Pictures whose colours are all
// given as "c #RRGGBB" are read here, many times faster than the toolkit reads
// a picture of thousands of colours (it builds a string for every pixel);
// anything else (named colours, a transparent "None", more than four
// characters per pixel) goes to the toolkit's reader. The two give the same
// image.
#include <wx/image.h>

namespace Resources {

wxImage ReadXpm(const char* const* xpm);

} // namespace Resources
