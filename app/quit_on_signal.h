#pragma once
// SIGTERM, SIGHUP and SIGINT end the program as File > Exit answered with
// "Yes" does (Unix; elsewhere nothing): the session ends, the terminal closes
// or someone kills the program politely, and nobody is there to answer. Every
// dialog that is open ends as cancelled, one that would open later does not
// show, a question about closing counts as answered "Yes", and the main window
// closes once the dialogs' loops have returned.
#include <memory>

class wxApp;

class CQuitOnSignal {
public:
    // Takes the three signals over from now on; one object at a time.
    explicit CQuitOnSignal(wxApp& app);
    // The signals end the process again as they do by default.
    ~CQuitOnSignal();
    CQuitOnSignal(const CQuitOnSignal&) = delete;
    CQuitOnSignal& operator=(const CQuitOnSignal&) = delete;

    // Whether a signal has asked the program to end: a question asked now
    // would never be answered.
    static bool Requested();

    class CCloser;

private:
    // Called by the toolkit from its event loop, not in the signal's context.
    static void OnSignal(int signalNumber);

    wxApp& app;
    std::unique_ptr<CCloser> closer;
};
