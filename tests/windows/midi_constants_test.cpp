// The MIDI service layer's codes next to Windows' own headers: no macro of
// <mmsystem.h> gets in the way, and the values are the Windows service's.
#include <windows.h>
// After <windows.h>, which it needs.
#include <mmsystem.h>

#include <gtest/gtest.h>

#include "harl/midi/midi_service.h"
#include "harl/midi/stream.h"

namespace {

using namespace Harl::MIDI;

TEST(MidiConstants, HaveTheValuesOfTheWindowsService) {
    const struct {
        uint32_t ours;
        uint32_t windows;
    } cases[] = {
        {Msg::InOpen, MIM_OPEN},
        {Msg::InClose, MIM_CLOSE},
        {Msg::InData, MIM_DATA},
        {Msg::InLongData, MIM_LONGDATA},
        {Msg::InError, MIM_ERROR},
        {Msg::InLongError, MIM_LONGERROR},
        {Msg::OutOpen, MOM_OPEN},
        {Msg::OutClose, MOM_CLOSE},
        {Msg::OutDone, MOM_DONE},
        {Msg::OutPositionCB, MOM_POSITIONCB},
        {Msg::InMoreData, MIM_MOREDATA},
        {Hdr::Done, MHDR_DONE},
        {Hdr::Prepared, MHDR_PREPARED},
        {Hdr::InQueue, MHDR_INQUEUE},
        {Err::NoError, MMSYSERR_NOERROR},
        {Err::Error, MMSYSERR_ERROR},
        {Err::BadDeviceId, MMSYSERR_BADDEVICEID},
        {Err::NoDriver, MMSYSERR_NODRIVER},
        {Err::InvalParam, MMSYSERR_INVALPARAM},
        {Err::Unprepared, MIDIERR_UNPREPARED},
        {Err::StillPlaying, MIDIERR_STILLPLAYING},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ours, c.windows);
}

} // namespace
