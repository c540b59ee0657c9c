#pragma once
// IRestoreOffer: how a front end shows a Send Bank that failed after it had
// begun to overwrite the bank, while a copy of the bank as it was sits in the
// bank history: the failure text with the offer to send that copy back. Never
// owned.
#include <cstdint>
#include <wx/string.h>

class IRestoreOffer {
public:
    virtual ~IRestoreOffer() = default;

    // In place of the failure's message box: `message` with the offer "Restore Bank
    // N as it was" for bank index `bank`, whose copy is history entry `entryId`.
    // The status line already shows the failure; the job has ended when the front
    // end acts on the offer.
    virtual void OfferRestore(const wxString& caption, const wxString& message, int32_t bank,
                              long entryId) = 0;
};
