#pragma once
// The question before a Send into a bank that has a restore on offer: what the
// offer would bring back, and that a Send that completes retires it while its
// copy stays in the bank history.
#include <wx/string.h>

#include "app/restore_offers.h"

class wxWindow;

namespace File {
class CBankHistory;
}

// "Bank 6 is partly overwritten ... Send to Bank 6 all the same?"
wxString SendOverOfferText(const RestoreOffer& offer, File::CBankHistory& history);
// Asks in a message box over `parent`; true when the user says to send.
bool AskSendOverOffer(wxWindow* parent, const RestoreOffer& offer, File::CBankHistory& history);
