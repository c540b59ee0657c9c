#pragma once
// Control frames as a drum sends them, built byte by byte (independently of
// the message classes).
#include <cstdint>
#include <utility>
#include <vector>

#include "pexa/port/bitstream.h"
#include "pexa/port/frame.h"
#include "pexa/port/packers.h"
#include "tests/support/frames.h"

namespace CtrlTest {

using Bytes = std::vector<uint8_t>;

// The frame the manager sends first: CQryVersionSpec with selector 0.
inline const Bytes kQryVersionSpec = {0xF0, 0x33, 0x7F, 0x7F, 0x07, 0x00, 0x06, 0x00, 0x7F, 0xF7};
// The second query: CQryProtocol (empty body).
inline const Bytes kQryProtocol = {0xF0, 0x33, 0x7F, 0x7F, 0x07, 0x00, 0x02, 0x3A, 0xF7};

using BevraTest::MakeFrame;

// CRpyVersionSpec in the 7-bit form: status, version1 and version2 as 3 septets each.
inline Bytes RpyVersionSpec(uint8_t status, uint16_t version1, uint16_t version2) {
    uint8_t body[7] = {};
    Pexa::Port::CBitStream stream(body, sizeof body * 8);
    stream.Write8(status);
    Pexa::Port::Pack16(stream, version1);
    Pexa::Port::Pack16(stream, version2);
    return MakeFrame(7, 0, 7, Bytes(body, body + sizeof body));
}

// CRpyProtocol: a count byte and the (number, version) pairs as given,
// including numbers of 15 or more that a receiver must drop.
inline Bytes RpyProtocol(const std::vector<std::pair<uint8_t, uint8_t>>& pairs) {
    Bytes body = {static_cast<uint8_t>(pairs.size())};
    for (const auto& [number, version] : pairs) {
        body.push_back(number);
        body.push_back(version);
    }
    return MakeFrame(7, 0, 3, body);
}

// The list a current drum sends: control protocol 7 in version 0, program dump 8 in 3.
inline Bytes RpyProtocolGood() {
    return RpyProtocol({{7, 0}, {8, 3}});
}

} // namespace CtrlTest
