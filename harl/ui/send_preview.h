#pragma once
// ISendPreview: how a front end shows what a Send Bank will change, once the bank
// as it is has been read and before the first program is written. Never owned.
#include <cstdint>
#include <wx/string.h>

class ISendPreview {
public:
    virtual ~ISendPreview() = default;

    // `text` says what the Send into bank index `bank` changes, slot by slot. True
    // sends; false ends the job with nothing written. A front end that was told
    // not to ask again answers true at once.
    virtual bool ConfirmSend(int32_t bank, const wxString& text) = 0;
};
