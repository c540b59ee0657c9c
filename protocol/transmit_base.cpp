#include "protocol/transmit_base.h"

#include "pexa/port/msg_base.h"

#include <wx/log.h>

namespace Protocol {

Pexa::Port::CBitStream* CTransmitBase::NewStream() {
    return &writeStream.emplace(txBuffer.data(), kBufferSize * 8);
}

bool CTransmitBase::SendRequest(Pexa::Port::CMsgBase& request, int timeout) {
    Pexa::Port::CBitStream* out = NewStream();
    request.Pack(*out);
    if (out->HasFailed())
        return false;
    // Without a timer the request still goes out; only the time-out is lost.
    if (!StartTimeout(timeout))
        wxLogDebug("request sent without a time-out: no timer");
    Send(*out);
    return true;
}

} // namespace Protocol
