#include "protocol/ctrl.h"

#include "pexa/port/bitstream.h"
#include "pexa/port/frame.h"
#include "pexa/port/port_base.h"
#include "pexa/protocol/ctrl/ctrl_messages.h"

namespace Protocol {

namespace Ctrl = Pexa::Protocol::Ctrl;

wxString GetCtrlResultName(CtrlResult result) {
    switch (result) {
    case CtrlResult::kSuccess:
        return "Success";
    case CtrlResult::kNoReply:
        return "No reply";
    }
    return "Unknown error";
}

CCtrl::CCtrl(Pexa::Port::CPortBase* portToUse, ICtrl* listener)
    : CCtrlBase(portToUse), engine(listener), registration(portToUse, *this) {
}

// The control replies carry nothing that names their query but their kind:
// a reply of another kind than the awaited one (a duplicate caused by a
// resend, an unrequested one) is dropped and the timer runs on.
void CCtrl::OnRpyVersionSpec(Ctrl::CRpyVersionSpec& reply) {
    if (state != kAwaitSpec)
        return;
    timer.ReplyArrived();
    // Status 3: the two version numbers are not valid.
    if (reply.status == Ctrl::kVersionSpecInvalid) {
        specVersion1 = specVersion2 = 0xFFFF;
    } else {
        specVersion1 = reply.version1;
        specVersion2 = reply.version2;
    }
    Ctrl::CQryProtocol query(this);
    Request(query);
    state = kAwaitProtocols;
}

void CCtrl::OnRpyProtocol(Ctrl::CRpyProtocol& reply) {
    if (state != kAwaitProtocols)
        return;
    timer.ReplyArrived();
    dumpPresent = reply.present[Pexa::Port::kProtocolProgDump];
    dumpVersion = reply.version[Pexa::Port::kProtocolProgDump];
    state = kIdle;
    engine->OnCtrlResult(CtrlResult::kSuccess);
}

void CCtrl::Request(Pexa::Port::CMsgBase& query) {
    // A query that could not even be written (no port) is still timed, so
    // that it ends like a lost one: with the no-reply result.
    if (!timer.SendRequest(query, timer.GetTiming().budgetMs))
        timer.TimeUnsentRequest(timer.GetTiming().budgetMs);
}

void CCtrl::OnNoReply() {
    // The state stays: a late reply still counts as the awaited one.
    engine->OnCtrlResult(CtrlResult::kNoReply);
}

} // namespace Protocol
