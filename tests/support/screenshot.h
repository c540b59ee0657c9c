#pragma once
// The pictures of the program's windows that the user guide shows. A test that
// shows a window as the user sees it grabs it with ImageMagick's import, into
// the folder scripts/screenshot.sh names or else a scratch folder of the test,
// and checks that the picture is the whole window and drawn, not blank.
#include <gtest/gtest.h>
#include <set>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

namespace BevraTest {

// BEVRA_SCREENSHOT_DIR when scripts/screenshot.sh set it, else `scratch`.
inline wxString ScreenshotFolder(const wxString& scratch) {
    wxString folder;
    return wxGetEnv("BEVRA_SCREENSHOT_DIR", &folder) ? folder : scratch;
}

// Grabs `window`, shown and drawn, with its frame into the PNG file `path`.
// Fails unless the picture covers at least the window's client area and holds
// more than a few colours (text, controls, pictures: a window that drew
// nothing is one or two).
inline testing::AssertionResult GrabWindow(const wxTopLevelWindow& window, const wxString& path) {
    // NODISABLE: a disabled window would show its menu bar greyed out.
    const long status =
        wxExecute("import -window \"" + window.GetTitle() + "\" -frame \"" + path + "\"",
                  wxEXEC_SYNC | wxEXEC_NODISABLE);
    if (status != 0)
        return testing::AssertionFailure() << "import exited with " << status;
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    wxImage picture;
    if (!picture.LoadFile(path, wxBITMAP_TYPE_PNG))
        return testing::AssertionFailure() << "no PNG picture in " << path;
    const wxSize client = window.GetClientSize();
    if (picture.GetWidth() < client.x || picture.GetHeight() < client.y)
        return testing::AssertionFailure()
               << "the picture is " << picture.GetWidth() << "x" << picture.GetHeight()
               << ", the window's client area " << client.x << "x" << client.y;
    std::set<unsigned long> colours;
    for (int y = 0; y < picture.GetHeight(); y += 2) {
        for (int x = 0; x < picture.GetWidth(); x += 2) {
            colours.insert((unsigned long)picture.GetRed(x, y) << 16 |
                           (unsigned long)picture.GetGreen(x, y) << 8 | picture.GetBlue(x, y));
        }
    }
    constexpr size_t kDrawn = 8;
    if (colours.size() < kDrawn)
        return testing::AssertionFailure() << "only " << colours.size() << " colours: not drawn";
    return testing::AssertionSuccess();
}

} // namespace BevraTest
