#pragma once
// The keyboard letters (mnemonics) of a menu bar: two entries of one menu, or
// two menus of the bar, that share a letter leave the second unreachable by it.
#include <map>
#include <string>
#include <vector>
#include <wx/menu.h>

namespace BevraTest {

// The letter after the first single "&" of `label`, in lower case; 0 when none.
inline wxChar MnemonicOf(const wxString& label) {
    for (size_t i = 0; i + 1 < label.length(); ++i) {
        if (label[i] != '&')
            continue;
        if (label[i + 1] == '&') {
            ++i;
            continue;
        }
        return wxTolower(label[i + 1]);
    }
    return 0;
}

// Each clash as "<menu>: <letter> in <first> and <second>"; empty when every
// entry has a letter of its own. Entries without a letter do not clash.
inline std::vector<std::string> SharedMnemonics(const wxMenuBar& bar) {
    std::vector<std::string> clashes;
    const auto check = [&clashes](const wxString& where, const std::vector<wxString>& labels) {
        std::map<wxChar, wxString> taken;
        for (const wxString& label : labels) {
            const wxChar letter = MnemonicOf(label);
            if (letter == 0)
                continue;
            const auto [found, added] = taken.emplace(letter, label);
            if (!added)
                clashes.push_back(
                    (where + ": " + wxString(letter) + " in " + found->second + " and " + label)
                        .utf8_string());
        }
    };
    std::vector<wxString> menus;
    for (size_t i = 0; i < bar.GetMenuCount(); ++i) {
        menus.push_back(bar.GetMenuLabel(i));
        std::vector<wxString> items;
        for (const wxMenuItem* item : bar.GetMenu(i)->GetMenuItems())
            if (!item->IsSeparator())
                items.push_back(item->GetItemLabel().BeforeFirst('\t'));
        check(bar.GetMenuLabel(i), items);
    }
    check("menu bar", menus);
    return clashes;
}

} // namespace BevraTest
