#pragma once
// SHA-256 of a block of bytes, for fingerprints of program data.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace File {

std::array<uint8_t, 32> Sha256(const uint8_t* data, size_t size);

// The digest in lower-case hex, 64 digits.
std::string Sha256Hex(const uint8_t* data, size_t size);

} // namespace File
