#include "pexa/port/packers.h"

#include "pexa/port/bitstream.h"

namespace Pexa::Port {

namespace {

// A packer needs a byte aligned stream with `septets` whole bytes left.
bool Prepare(CBitStream& stream, uint64_t septets) {
    const uint32_t position = stream.GetPosition();
    const uint32_t available = stream.GetSize() / 8 - position / 8;
    if (position % 8 != 0 || position > stream.GetSize() || septets > available) {
        stream.SetFailed();
        return false;
    }
    return true;
}

uint8_t* At(const CBitStream& stream) {
    return stream.GetData() + stream.GetPosition() / 8;
}

void Advance(CBitStream& stream, uint32_t septets) {
    stream.SetPosition(stream.GetPosition() + 8 * septets);
}

// The packers work on whole words rather than bit by bit: n septets hold the
// low 7 * n bits of a word (n <= 9), the first septet the highest of them,
// exactly as the septet stream lays the bits out.
void PutSeptets(uint8_t* out, uint64_t v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>((v >> (7 * (n - 1 - i))) & 0x7F);
}

uint64_t GetSeptets(const uint8_t* in, uint32_t n) {
    uint64_t v = 0;
    for (uint32_t i = 0; i < n; ++i)
        v = (v << 7) | (in[i] & 0x7F);
    return v;
}

// n bytes, big-endian, as the low 8 * n bits of a word (n <= 8), and back.
uint64_t GetBytes(const uint8_t* in, uint32_t n) {
    uint64_t v = 0;
    for (uint32_t i = 0; i < n; ++i)
        v = (v << 8) | in[i];
    return v;
}

void PutBytes(uint8_t* out, uint64_t v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
}

// Big-endian loads and stores of 7 and 8 bytes, spelt out so that the
// compiler makes each a single access.
uint64_t Load56(const uint8_t* p) {
    return uint64_t(p[0]) << 48 | uint64_t(p[1]) << 40 | uint64_t(p[2]) << 32 |
           uint64_t(p[3]) << 24 | uint64_t(p[4]) << 16 | uint64_t(p[5]) << 8 | p[6];
}

uint64_t Load64(const uint8_t* p) {
    return uint64_t(p[0]) << 56 | Load56(p + 1);
}

void Store56(uint8_t* p, uint64_t v) {
    p[0] = static_cast<uint8_t>(v >> 48);
    p[1] = static_cast<uint8_t>(v >> 40);
    p[2] = static_cast<uint8_t>(v >> 32);
    p[3] = static_cast<uint8_t>(v >> 24);
    p[4] = static_cast<uint8_t>(v >> 16);
    p[5] = static_cast<uint8_t>(v >> 8);
    p[6] = static_cast<uint8_t>(v);
}

void Store64(uint8_t* p, uint64_t v) {
    p[0] = static_cast<uint8_t>(v >> 56);
    Store56(p + 1, v);
}

// A group of 8 septets as one word: Spread moves 56 bits into the low 7 bits
// of each of the 8 bytes (most significant first), Gather takes them back.
uint64_t Spread(uint64_t v) {
    v = (v & 0x000000000FFFFFFFull) | ((v << 4) & 0x0FFFFFFF00000000ull);
    v = (v & 0x00003FFF00003FFFull) | ((v << 2) & 0x3FFF00003FFF0000ull);
    return (v & 0x007F007F007F007Full) | ((v << 1) & 0x7F007F007F007F00ull);
}

uint64_t Gather(uint64_t v) {
    v = (v & 0x007F007F007F007Full) | ((v & 0x7F007F007F007F00ull) >> 1);
    v = (v & 0x00003FFF00003FFFull) | ((v & 0x3FFF00003FFF0000ull) >> 2);
    return (v & 0x000000000FFFFFFFull) | ((v & 0x0FFFFFFF00000000ull) >> 4);
}

// Writes `septets` septets holding the low 7 * septets bits of v.
bool PackValue(CBitStream& stream, uint64_t v, uint32_t septets) {
    if (!Prepare(stream, septets))
        return false;
    PutSeptets(At(stream), v, septets);
    Advance(stream, septets);
    return true;
}

uint64_t UnpackValue(CBitStream& stream, uint32_t septets) {
    if (!Prepare(stream, septets))
        return 0;
    const uint64_t v = GetSeptets(At(stream), septets);
    Advance(stream, septets);
    return v;
}

} // namespace

bool Pack7(CBitStream& stream, uint32_t v) {
    return PackValue(stream, v & 0x7F, 1);
}

uint8_t Unpack7(CBitStream& stream) {
    return static_cast<uint8_t>(UnpackValue(stream, 1));
}

// 16 and 32 bits are padded with 0 bits up to whole septets (5 and 3 bits).
bool Pack16(CBitStream& stream, uint16_t v) {
    return PackValue(stream, uint64_t(v) << 5, 3);
}

uint16_t Unpack16(CBitStream& stream) {
    return static_cast<uint16_t>(UnpackValue(stream, 3) >> 5);
}

bool Pack32(CBitStream& stream, uint32_t v) {
    return PackValue(stream, uint64_t(v) << 3, 5);
}

uint32_t Unpack32(CBitStream& stream) {
    return static_cast<uint32_t>(UnpackValue(stream, 5) >> 3);
}

uint32_t PackedSeptets(uint32_t count) {
    return static_cast<uint32_t>(uint64_t(count) * 8 / 7);
}

uint32_t UnpackedBytes(uint32_t septets) {
    return static_cast<uint32_t>((uint64_t(septets) + 1) * 7 / 8);
}

bool CanPackBytes(uint32_t count, const uint8_t* bytes) {
    const uint32_t uncounted = count % 7; // bits of the last byte past the last septet
    if (uncounted == 0)
        return true;
    return (bytes[count - 1] & ((1u << uncounted) - 1)) == 0;
}

// Every 7 bytes make 8 septets. The r = count % 7 bytes after the last such
// group make r septets: their 8 * r bits less the last r, which are 0.
bool PackBytes(CBitStream& stream, uint32_t count, const uint8_t* bytes) {
    if (count == 0)
        return true;
    const uint32_t total = PackedSeptets(count);
    if (!CanPackBytes(count, bytes) || !Prepare(stream, total)) {
        stream.SetFailed();
        return false;
    }
    uint8_t* out = At(stream);
    const uint32_t groups = count / 7;
    for (uint32_t g = 0; g < groups; ++g)
        Store64(out + 8 * g, Spread(Load56(bytes + 7 * g)));
    const uint32_t rest = count % 7;
    if (rest != 0)
        PutSeptets(out + 8 * groups, GetBytes(bytes + 7 * groups, rest) >> rest, rest);
    Advance(stream, total);
    return true;
}

// Every 8 septets make 7 bytes. The t = septets % 8 septets after the last
// such group make t bytes: their 7 * t bits and t bits of 0.
uint32_t UnpackBytes(CBitStream& stream, uint8_t* bytes, uint32_t septetCount, uint32_t capacity) {
    const uint32_t count = UnpackedBytes(septetCount);
    if (count > capacity) {
        stream.SetFailed();
        return 0;
    }
    if (!Prepare(stream, septetCount))
        return 0;
    const uint8_t* in = At(stream);
    const uint32_t groups = septetCount / 8;
    for (uint32_t g = 0; g < groups; ++g)
        Store56(bytes + 7 * g, Gather(Load64(in + 8 * g)));
    const uint32_t rest = septetCount % 8;
    if (rest != 0)
        PutBytes(bytes + 7 * groups, GetSeptets(in + 8 * groups, rest) << rest, rest);
    Advance(stream, septetCount);
    return count;
}

} // namespace Pexa::Port
