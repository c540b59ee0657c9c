#pragma once
// The CRC-32 that zip archives carry (reflected, polynomial 0xEDB88320).
#include <cstddef>
#include <cstdint>

namespace Harl::Zip {

// Continues `crc` (0 for the first block) over `size` bytes of `data`.
uint32_t Crc32(uint32_t crc, const void* data, size_t size);

} // namespace Harl::Zip
