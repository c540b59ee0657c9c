#pragma once
// Frame bytes built byte by byte, independently of the message classes: head,
// body, checksum over everything before it, 0xF7.
#include <cstdint>
#include <vector>

#include "pexa/port/crc16.h"

namespace BevraTest {

inline std::vector<uint8_t> MakeFrame(uint8_t protocol, uint8_t version, uint8_t type,
                                      const std::vector<uint8_t>& body) {
    std::vector<uint8_t> frame{0xF0, 0x33, 0x7F, 0x7F, protocol, version, type};
    frame.reserve(frame.size() + body.size() + 2);
    frame.insert(frame.end(), body.begin(), body.end());
    frame.push_back(Pexa::Port::ChecksumByte(Pexa::Port::Crc16(frame.data(), frame.size())));
    frame.push_back(0xF7);
    return frame;
}

} // namespace BevraTest
