#pragma once
// The program's control protocol handler: runs the two queries of the
// handshake (version spec, then protocol list) through its request timer,
// records what the drum reports and tells its listener the outcome.
#include <cstdint>
#include <wx/string.h>

#include "pexa/protocol/ctrl/ctrl_base.h"
#include "protocol/request_timer.h"

namespace Pexa::Port {
class CMsgBase;
class CPortBase;
} // namespace Pexa::Port

namespace Protocol {

// Results of the handshake, as CCtrl reports them. A reply that is not awaited
// is dropped, so code 1 (an unexpected reply) is never reported.
enum class CtrlResult : int32_t {
    kSuccess = 0, // protocol list received
    kNoReply = 2, // no reply within the time-out
};

// The fixed English name of a result ("Unknown error" for codes not produced).
wxString GetCtrlResultName(CtrlResult result);

// Listener of CCtrl; never owned by it.
class ICtrl {
public:
    virtual ~ICtrl() = default;
    virtual void OnCtrlResult(CtrlResult result) = 0;
};

class CCtrl : public Pexa::Protocol::Ctrl::CCtrlBase {
public:
    // What the handler waits for.
    enum State : int32_t {
        kIdle = 0,           // idle or finished
        kAwaitSpec = 1,      // the version-spec reply
        kAwaitProtocols = 2, // the protocol list
    };

    // Registers under protocol 7 in `portToUse` (which may be null: then nothing
    // is sent or received) until it is destroyed; `listener` hears the results.
    CCtrl(Pexa::Port::CPortBase* portToUse, ICtrl* listener);

    int32_t GetState() const { return state; }
    // The engine sets kAwaitSpec once it has sent the first query.
    void SetState(int32_t newState) { state = newState; }
    uint32_t GetSpecVersion1() const { return specVersion1; }
    uint32_t GetSpecVersion2() const { return specVersion2; }
    bool GetDumpPresent() const { return dumpPresent; }
    uint32_t GetDumpVersion() const { return dumpVersion; }

    // CCtrlBase: the two replies of the handshake, each only while it is
    // awaited; the rest are ignored.
    void OnRpyVersionSpec(Pexa::Protocol::Ctrl::CRpyVersionSpec& reply) override;
    void OnRpyProtocol(Pexa::Protocol::Ctrl::CRpyProtocol& reply) override;
    void OnReqSetSerial(Pexa::Protocol::Ctrl::CReqSetSerial&) override {}
    void OnQryVersionSpec(Pexa::Protocol::Ctrl::CQryVersionSpec&) override {}
    void OnReqBoot(Pexa::Protocol::Ctrl::CReqBoot&) override {}
    void OnReqReboot(Pexa::Protocol::Ctrl::CReqReboot&) override {}
    void OnQryProtocol(Pexa::Protocol::Ctrl::CQryProtocol&) override {}
    void OnQryVersion(Pexa::Protocol::Ctrl::CQryVersion&) override {}
    void OnAckSetSerial(Pexa::Protocol::Ctrl::CAckSetSerial&) override {}
    void OnRpyVersion(Pexa::Protocol::Ctrl::CRpyVersion&) override {}

    // Sends a query and times it, sending it again while no reply comes; a
    // query that cannot go out is timed all the same, so every request ends
    // in a reply or the no-reply result.
    void Request(Pexa::Port::CMsgBase& query);

    // The timer of the query under way.
    CRequestTimer& GetTimer() { return timer; }
    const CRequestTimer& GetTimer() const { return timer; }

private:
    // The drum stayed silent through every attempt.
    void OnNoReply();

    ICtrl* engine;
    int32_t state = kIdle;
    uint32_t specVersion1 = 0xFFFFFFFF;
    uint32_t specVersion2 = 0xFFFFFFFF;
    bool dumpPresent = false;
    uint32_t dumpVersion = 0xFFFFFFFF;
    CRequestTimer timer{*this, [this] { OnNoReply(); }};
    Pexa::Port::CRegistration registration; // last: it goes first
};

} // namespace Protocol
