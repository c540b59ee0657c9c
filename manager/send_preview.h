#pragma once
// The words of a Send's or a restore's preview, for the window's question and
// the tool's dry run alike.
#include <cstdint>
#include <wx/string.h>

#include "manager/bank_slots.h"

// Several lines: what a Send into bank index `bank` changes, which slots hold the
// same program already (not sent again), which get a program where there was
// none, and which keep what they hold because the file has nothing for them.
wxString SendPreviewText(const SendPreview& preview, int32_t bank);
// What a restore of the copy made at `time` into bank index `bank` brings back
// (`preview` compares the bank as it is with the copy), which slots are as they
// were already, and apart, the slots that were empty then, which the restore
// cannot empty.
wxString RestorePreviewText(const SendPreview& preview, int32_t bank, const wxString& time);
