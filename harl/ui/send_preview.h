#pragma once
// ISendPreview: how a front end shows what a Send Bank or a restore will change,
// once the bank as it is has been read and before the first program is written.
// Never owned.
#include <cstdint>
#include <wx/string.h>

// Which job asks: a Send of a bank file, or a restore of a copy from the history.
enum class PreviewKind { kSend, kRestore };

class ISendPreview {
public:
    virtual ~ISendPreview() = default;

    // `text` says what the job of `kind` into bank index `bank` changes, slot by
    // slot. True goes ahead; false ends the job with nothing written. A front end
    // that was told not to ask again answers true at once.
    virtual bool ConfirmSend(PreviewKind kind, int32_t bank, const wxString& text) = 0;
};
