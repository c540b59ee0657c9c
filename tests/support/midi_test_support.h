#pragma once
// Helpers of the MIDI tests: an event collector, a recording protocol, frame
// building and a temporary configuration.
#include "harl/midi/midi_events.h"
#include "harl/midi/midi_service.h"
#include "pexa/port/bitstream.h"
#include "pexa/port/frame.h"
#include "pexa/port/protocol_base.h"
#include "tests/support/frames.h"

#include <thread>
#include <vector>
#include <wx/config.h>
#include <wx/event.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/thread.h>

namespace MIDITest {

// Keeps every MIDI event that reaches it, with whether it ran on the main thread.
class CEventCollector : public wxEvtHandler {
public:
    CEventCollector() {
        Bind(Harl::MIDI::EVT_MIDI_MSG, [this](Harl::MIDI::CEventMsg& event) {
            messages.push_back(event);
            onMainThread = onMainThread && wxThread::IsMain();
        });
        Bind(Harl::MIDI::EVT_MIDI_SYSEX, [this](Harl::MIDI::CEventSysEx& event) {
            sysEx.push_back(event);
            onMainThread = onMainThread && wxThread::IsMain();
        });
    }

    std::vector<uint8_t> Received() const {
        std::vector<uint8_t> all;
        for (const auto& event : sysEx)
            all.insert(all.end(), event.data.begin(), event.data.end());
        return all;
    }

    std::vector<Harl::MIDI::CEventMsg> messages;
    std::vector<Harl::MIDI::CEventSysEx> sysEx;
    bool onMainThread = true;
};

// A protocol that records what reaches it.
class CRecordingProtocol : public Pexa::Port::CProtocolBase {
public:
    CRecordingProtocol(Pexa::Port::CPortBase* portToUse, uint32_t id_)
        : CProtocolBase(portToUse, 0), id(id_) {}

    void OnReceive(Pexa::Port::CBitStream& stream, const Pexa::Port::HeaderInfo& header) override {
        headers.push_back(header);
        bodies.emplace_back(stream.GetData() + stream.GetPosition() / 8,
                            stream.GetData() + stream.GetSize() / 8 - 2);
    }
    uint32_t GetId() const override { return id; }

    uint32_t id;
    std::vector<Pexa::Port::HeaderInfo> headers;
    std::vector<std::vector<uint8_t>> bodies;
};

// A valid frame of the protocol with a 7-bit body.
inline std::vector<uint8_t> MakeFrame(uint8_t protocol, uint8_t type,
                                      const std::vector<uint8_t>& body) {
    return BevraTest::MakeFrame(protocol, 0x00, type, body);
}

// A System Exclusive message of `length` bytes with varied data bytes.
inline std::vector<uint8_t> MakeSysEx(size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t index = 0; index < length; ++index)
        bytes[index] = uint8_t((index * 7 + 3) & 0x7F);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

// Installs a service for one test.
class CScopedService {
public:
    explicit CScopedService(Harl::MIDI::IMIDIService& service) {
        Harl::MIDI::SetMIDIService(&service);
    }
    ~CScopedService() { Harl::MIDI::SetMIDIService(nullptr); }
};

// A wxFileConfig on a temporary file (named after `prefix`) as the
// process-wide configuration while it lives.
class CTempConfig {
public:
    explicit CTempConfig(const wxString& prefix) {
        path = wxFileName::CreateTempFileName(prefix);
        config = new wxFileConfig("Bevra Manager", "Brunsk", path, wxEmptyString,
                                  wxCONFIG_USE_LOCAL_FILE);
        previous = wxConfigBase::Set(config);
    }
    ~CTempConfig() {
        wxConfigBase::Set(previous);
        delete config;
        wxRemoveFile(path);
    }
    CTempConfig(const CTempConfig&) = delete;
    CTempConfig& operator=(const CTempConfig&) = delete;

    wxFileConfig* config;
    const wxString& Path() const { return path; }

private:
    wxString path;
    wxConfigBase* previous;
};

} // namespace MIDITest
