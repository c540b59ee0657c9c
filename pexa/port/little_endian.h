#pragma once
// Little-endian 16- and 32-bit fields in byte buffers (file headers, ZIP
// records); the frames themselves are big-endian (CBitStream).
#include <cstdint>

namespace Pexa::Port {

inline uint32_t GetLE16(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8;
}

inline uint32_t GetLE32(const uint8_t* at) {
    return GetLE16(at) | GetLE16(at + 2) << 16;
}

inline void PutLE16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutLE32(uint8_t* at, uint32_t value) {
    PutLE16(at, value);
    PutLE16(at + 2, value >> 16);
}

} // namespace Pexa::Port
