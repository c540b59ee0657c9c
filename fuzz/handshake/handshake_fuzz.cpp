// Runs the handshake's control handler, and the emulated drum, over arbitrary
// sequences of received frames and time-outs. Whatever arrives, the handler
// stays in one of its three states, reports only its three results, and sends
// nothing but the two queries of the handshake.
//
// Input: records of [kind][length][length bytes]; an odd kind is a time-out,
// an even one delivers the bytes as one received System Exclusive message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <wx/init.h>

#include "emulator/drum.h"
#include "protocol/ctrl.h"
#include "tests/support/ctrl_frames.h"
#include "tests/support/test_port.h"

namespace {

class CResults : public Protocol::ICtrl {
public:
    void OnCtrlResult(Protocol::CtrlResult result) override {
        if (result != Protocol::CtrlResult::kSuccess && result != Protocol::CtrlResult::kNoReply)
            std::abort();
    }
};

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static wxInitializer wx; // the handler's timer needs the toolkit
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PexaTest::CTestPort port;
    CResults results;
    Protocol::CCtrl ctrl(&port, &results);
    Pexa::Protocol::Ctrl::CQryVersionSpec query(&ctrl);
    query.selector = 0;
    ctrl.Request(query);
    ctrl.SetState(Protocol::CCtrl::kAwaitSpec);

    Emulator::CDrum drum{Emulator::Options()};
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t kind = data[at];
        const size_t length = data[at + 1];
        at += 2;
        if (kind & 1) {
            ctrl.GetTimer().StopTimeout();
            ctrl.GetTimer().OnTimeout();
            continue;
        }
        const size_t take = length < size - at ? length : size - at;
        CtrlTest::Bytes message(data + at, data + at + take);
        at += take;
        port.Receive(message);
        std::vector<CtrlTest::Bytes> replies;
        drum.OnMessage(message, replies);
        for (const CtrlTest::Bytes& reply : replies)
            Check(reply.size() >= 9 && reply.front() == 0xF0 && reply.back() == 0xF7);
        const int32_t state = ctrl.GetState();
        Check(state >= Protocol::CCtrl::kIdle && state <= Protocol::CCtrl::kAwaitProtocols);
    }
    for (const CtrlTest::Bytes& frame : port.sent)
        Check(frame == CtrlTest::kQryVersionSpec || frame == CtrlTest::kQryProtocol);
    return 0;
}
