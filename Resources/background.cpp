// The main window's background picture, compiled in as XPM source.
#include "Resources/resources.h"
#include "Resources/xpm_image.h"

namespace {
#include "Resources/background.xpm"
} // namespace

wxBitmap Resources::GetBackgroundBitmap() {
    return wxBitmap(ReadXpm(background_xpm));
}
