// The main window's background picture, compiled in as XPM source.
#include "Resources/resources.h"

namespace {
#include "Resources/background.xpm"
} // namespace

wxImage Resources::DecodeBackground() {
    return wxImage(background_xpm);
}

wxBitmap Resources::GetBackgroundBitmap() {
    return wxBitmap(DecodeBackground());
}
