#pragma once
// Writes and reads the body of one frame: a message's fields between the head
// and the closing bytes, in the 7-bit form or the plain form as the head says.
// Every protocol's messages use these two, so both protocols share one wire
// form per field kind and one bound.
// The plain form is the frame format's form for a port that carries 8-bit
// data; the MIDI port, the only one, always asks for the 7-bit form.
//
// Reading is bounded by the payload that the head announced: the reader never
// reads past it (a field it lacks reads as 0 and marks the body short) and
// Finish moves past all of it, to the closing bytes, whatever the fields took.
#include <cstdint>

namespace Pexa::Port {

class CBitStream;
struct HeaderInfo;

// The stream's position in whole bytes: what Pack and Unpack return.
int FrameLength(const CBitStream& stream);

class CBodyWriter {
public:
    CBodyWriter(CBitStream& out, bool sevenBitForm) : stream(out), sevenBit(sevenBitForm) {}

    // A whole byte in both forms.
    void Byte(uint32_t v);
    // Seven bits in the 7-bit form, a whole byte in the plain one.
    void Field(uint32_t v);
    // Seven bits in both forms.
    void Septet(uint32_t v);
    // 3 septets or 2 bytes; 5 septets or 4 bytes.
    void Word16(uint16_t v);
    void Word32(uint32_t v);
    // Data bytes to the end of the body (packed in the 7-bit form); false when
    // they cannot travel or do not fit.
    bool Data(const uint8_t* data, uint32_t size);

    CBitStream& stream;

private:
    bool sevenBit;
};

class CBodyReader {
public:
    CBodyReader(CBitStream& in, const HeaderInfo& header);

    // As CBodyWriter writes them; 0 when the payload does not hold the field.
    uint8_t Byte();
    uint16_t Word16();
    uint32_t Word32();
    // The data bytes that the rest of the payload holds, into `buffer`:
    // their count in `size`. False (and `size` 0) when they would not fit
    // `capacity` bytes.
    bool Data(uint8_t* buffer, uint32_t capacity, uint32_t& size);

    uint32_t Left() const { return payload - used; }
    // Whether a field wanted more than the payload held.
    bool IsShort() const { return isShort; }
    // Moves past the whole payload, to the closing bytes.
    void Finish();

private:
    // Whether `bytes` more are in the payload; marks the body short if not.
    bool Take(uint32_t bytes);

    CBitStream& stream;
    bool sevenBit;
    uint32_t start;
    uint32_t payload;
    uint32_t used = 0;
    bool isShort = false;
};

} // namespace Pexa::Port
