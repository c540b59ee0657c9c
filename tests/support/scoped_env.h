#pragma once
// An environment variable set (or removed) for a scope and put back as it was
// when the scope ends, also when an assertion leaves the test early.
#include <optional>
#include <wx/string.h>
#include <wx/utils.h>

namespace BevraTest {

class CScopedEnv {
public:
    // Sets `name` to `value`; std::nullopt removes it.
    CScopedEnv(const wxString& name_, const std::optional<wxString>& value) : name(name_) {
        wxString old;
        if (wxGetEnv(name, &old))
            was = old;
        Set(value);
    }
    ~CScopedEnv() { Set(was); }
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    void Set(const std::optional<wxString>& value) {
        if (value)
            wxSetEnv(name, *value);
        else
            wxUnsetEnv(name);
    }

    wxString name;
    std::optional<wxString> was;
};

} // namespace BevraTest
