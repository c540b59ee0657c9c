#pragma once
// The command line: five switches whose only visible effect is a title suffix,
// and the bank files to open.
#include <wx/arrstr.h>
#include <wx/string.h>

struct StartupOptions {
    bool showAll = false;  // "a" or "x"
    bool generic = false;  // "g" or "x"
    bool rate = false;     // "r" or "x"
    bool multiple = false; // "m"
    wxString letters;      // the set flags in the order a, g, r, m
    wxArrayString files;   // the file parameters, made absolute
};

// Parses the switches (usage text on bad input, start-up goes on regardless)
// and collects the "input file" parameters.
StartupOptions ParseStartupOptions(int argc, wxChar** argv);

// title, or title + " [-" + letters + "]" when any flag is set.
wxString MakeWindowTitle(const wxString& title, const StartupOptions& options);
