#pragma once
// The program's built-in resources: the layout document with its images, the
// window icon and the main window's background picture.
#include <wx/bitmap.h>
#include <wx/iconbndl.h>
#include <wx/image.h>

// Places the layout document and its three images into the in-memory file
// system and loads the document into the global layout-resource object.
// Needs the PNG and XPM image handlers and the layout handlers installed first.
// Safe to call again: files are replaced, no second memory handler is added.
void InstallLayoutResources();

namespace Resources {

// Memory file names, as the layout document refers to them.
extern const char* const kNotConnectedPng; // "XRC_resource/VeskDrumManager$not_connected.png"
extern const char* const kConnectedPng;    // "XRC_resource/VeskDrumManager$connected.png"
extern const char* const kTipXpm;          // "XRC_resource/VeskDrumManager$tip16.xpm"
extern const char* const kLayoutDocument;  // "XRC_resource/VeskDrumManager$bevra.xrc"

// The program icon in every embedded size (16 to 128 pixels); needs the PNG handler.
wxIconBundle GetAppIcons();

// The main window's background picture, 510 x 290 pixels.
wxBitmap GetBackgroundBitmap();

} // namespace Resources
