// Costs of the transport: 7-bit packing of a program (against a plain
// shift-register loop), framing and checking a full 292-byte frame, and the
// CRC-16 over 1 MiB (table against bit by bit).
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <vector>

#include "pexa/port/bitstream.h"
#include "pexa/port/collecting_port.h"
#include "pexa/port/crc16.h"
#include "pexa/port/msg_base.h"
#include "pexa/port/packers.h"
#include "pexa/port/protocol_base.h"

using namespace Pexa::Port;

namespace {

// 245 * 8 = 1960 bits, which is exactly 280 * 7, so a packed program has no padding bits.
constexpr uint32_t kProgramBytes = 245; // 280 septets
// The payload is 3 one-byte fields and 280 septets, 283 bytes; the header and trailer take the
// other 9.
constexpr uint32_t kFrameBytes = 292;

std::vector<uint8_t> MakeProgram() {
    std::vector<uint8_t> program(kProgramBytes);
    // The cast keeps the low 8 bits: 11, 84, 157 and so on, wrapping at 256. As 73 is odd, no
    // value repeats within the 245 bytes.
    for (uint32_t i = 0; i < kProgramBytes; ++i)
        program[i] = static_cast<uint8_t>(i * 73 + 11);
    return program;
}

// A program-sized message: three one-byte fields and 245 bytes of data,
// 292 bytes framed.
class CProgramMsg : public CMsgBase {
public:
    CProgramMsg(CProtocolBase* owner, const std::vector<uint8_t>& programData)
        : CMsgBase(owner), data(programData) {}
    int Pack(CBitStream& stream) override {
        WriteHeader(stream, 4, nullptr);
        stream.Write8(0x41);
        stream.Write8(0x05);
        stream.Write8(0x00);
        PackBytes(stream, static_cast<uint32_t>(data.size()), data.data());
        WriteTrailer(stream);
        // The stream counts its position in bits, hence the division to get bytes.
        return static_cast<int>(stream.GetPosition() / 8);
    }
    int Unpack(CBitStream& stream) override {
        HeaderInfo header;
        ReadHeader(stream, 4, &header);
        stream.Read8();
        stream.Read8();
        stream.Read8();
        // The payload length includes the three fields read above, so 283 - 3 = 280 septets
        // remain. The size of the buffer caps the output at 245 bytes.
        received = UnpackBytes(stream, buffer, header.payloadLength - 3, sizeof buffer);
        ReadTrailer(stream);
        return static_cast<int>(stream.GetPosition() / 8);
    }
    // A reference, not a copy: the vector handed to the constructor must outlive the message.
    const std::vector<uint8_t>& data;
    uint8_t buffer[kProgramBytes];
    uint32_t received = 0;
};

class CProgramProtocol : public CProtocolBase {
public:
    explicit CProgramProtocol(CPortBase* owner) : CProtocolBase(owner, 3) {}
    uint32_t GetId() const override { return kProtocolProgDump; }
    // Adds up the unpacked bytes over all frames, so that the benchmark can tell afterwards
    // whether each one got through.
    void OnReceive(CBitStream& stream, const HeaderInfo&) override {
        CProgramMsg msg(this, empty);
        msg.Unpack(stream);
        received += msg.received;
    }
    // Stands in for the program data that the message's constructor wants. Unpack writes to the
    // message's own buffer and leaves this alone; as a member it outlives each message.
    std::vector<uint8_t> empty;
    uint64_t received = 0;
};

// The plain shift-register loops the packers are measured against: no stream,
// no bounds, no checks. They give the same septets and bytes.
size_t ReferencePack(const uint8_t* in, size_t count, uint8_t* out) {
    uint32_t acc = 0;
    uint32_t bits = 0;
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        // Only the low `bits` bits of acc are still to be written; older ones drift up and fall
        // off the top. At most 6 wait here, so a new byte makes 14 at most.
        acc = (acc << 8) | in[i];
        bits += 8;
        // Each byte yields one septet, and every seventh byte a second one, when the waiting bits
        // have grown to 14. For 0x0B, 0x54 the first septet is 0x05 with one bit left over, the
        // next 0x55 with two left over.
        while (bits >= 7) {
            bits -= 7;
            out[n++] = static_cast<uint8_t>((acc >> bits) & 0x7F);
        }
    }
    // There is no step for leftover bits, so count has to be a multiple of 7: 245 = 35 * 7 ends on
    // a septet boundary.
    return n;
}

size_t ReferenceUnpack(const uint8_t* in, size_t septets, uint8_t* out) {
    uint32_t acc = 0;
    uint32_t bits = 0;
    size_t n = 0;
    for (size_t i = 0; i < septets; ++i) {
        acc = (acc << 7) | (in[i] & 0x7F);
        bits += 7;
        // One test is enough, as at most 7 bits wait before a septet adds 7, and 14 bits hold only
        // one whole byte. Septets 0x05, 0x55 give 0x0B and leave 6 bits waiting.
        if (bits >= 8) {
            bits -= 8;
            out[n++] = static_cast<uint8_t>(acc >> bits);
        }
    }
    // Leftover bits become the high bits of one more byte, for which `out` needs room. With 280
    // septets nothing is left over and the count is 245.
    if (bits != 0)
        out[n++] = static_cast<uint8_t>(acc << (8 - bits));
    return n;
}

void BM_PackBytes245(benchmark::State& state) {
    const std::vector<uint8_t> program = MakeProgram();
    std::vector<uint8_t> septets(280);
    for (auto _ : state) {
        // The size is given in bits. A new stream in each pass starts at the first septet again,
        // and its construction is part of the measured time.
        CBitStream stream(septets.data(), 280 * 8);
        benchmark::DoNotOptimize(PackBytes(stream, kProgramBytes, program.data()));
        // Acts as a read of memory, so the compiler cannot drop the septets' stores as unused.
        benchmark::ClobberMemory();
    }
    // The rate counts program bytes, not septets, in packing and unpacking alike, so their figures
    // can be compared.
    state.SetBytesProcessed(state.iterations() * kProgramBytes);
}
BENCHMARK(BM_PackBytes245);

void BM_PackBytes245Reference(benchmark::State& state) {
    const std::vector<uint8_t> program = MakeProgram();
    std::vector<uint8_t> septets(280);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReferencePack(program.data(), kProgramBytes, septets.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kProgramBytes);
}
BENCHMARK(BM_PackBytes245Reference);

void BM_UnpackBytes280(benchmark::State& state) {
    const std::vector<uint8_t> program = MakeProgram();
    std::vector<uint8_t> septets(280);
    CBitStream packer(septets.data(), 280 * 8);
    PackBytes(packer, kProgramBytes, program.data());
    std::vector<uint8_t> back(kProgramBytes);
    for (auto _ : state) {
        CBitStream stream(septets.data(), 280 * 8);
        benchmark::DoNotOptimize(UnpackBytes(stream, back.data(), 280, kProgramBytes));
        benchmark::ClobberMemory();
    }
    // `back` starts out zeroed, so an unpacking that writes nothing is caught here as well. The
    // check stands outside the loop and costs no measured time.
    if (back != program)
        state.SkipWithError("round trip changed the program");
    state.SetBytesProcessed(state.iterations() * kProgramBytes);
}
BENCHMARK(BM_UnpackBytes280);

void BM_UnpackBytes280Reference(benchmark::State& state) {
    const std::vector<uint8_t> program = MakeProgram();
    std::vector<uint8_t> septets(280);
    ReferencePack(program.data(), kProgramBytes, septets.data());
    std::vector<uint8_t> back(kProgramBytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReferenceUnpack(septets.data(), 280, back.data()));
        benchmark::ClobberMemory();
    }
    if (back != program)
        state.SkipWithError("round trip changed the program");
    state.SetBytesProcessed(state.iterations() * kProgramBytes);
}
BENCHMARK(BM_UnpackBytes280Reference);

void BM_FramePack292(benchmark::State& state) {
    const std::vector<uint8_t> program = MakeProgram();
    CCollectingPort port;
    CProgramProtocol protocol(&port);
    CProgramMsg msg(&protocol, program);
    std::vector<uint8_t> buffer(kFrameBytes);
    int length = 0;
    for (auto _ : state) {
        CBitStream stream(buffer.data(), kFrameBytes * 8);
        // The message is built once before the loop; only the packing into a fresh stream is
        // timed.
        length = msg.Pack(stream);
        benchmark::DoNotOptimize(length);
        benchmark::ClobberMemory();
    }
    // Ties the benchmark's name and its byte rate to the length Pack really returned.
    if (length != static_cast<int>(kFrameBytes))
        state.SkipWithError("frame is not 292 bytes");
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(BM_FramePack292);

void BM_FrameReceive292(benchmark::State& state) {
    const std::vector<uint8_t> program = MakeProgram();
    CCollectingPort port;
    CProgramProtocol protocol(&port);
    port.Register(&protocol);
    CProgramMsg msg(&protocol, program);
    std::vector<uint8_t> frame(kFrameBytes);
    CBitStream writer(frame.data(), kFrameBytes * 8);
    msg.Pack(writer);
    for (auto _ : state) {
        CBitStream stream(frame.data(), kFrameBytes * 8);
        benchmark::DoNotOptimize(port.Receive(stream));
    }
    // Each accepted frame adds 245 bytes, so 1000 passes must give 245,000; a single rejected
    // frame makes the run fail. The protocol is local, so its total starts at 0 in each run.
    if (protocol.received != static_cast<uint64_t>(state.iterations()) * kProgramBytes)
        state.SkipWithError("frames were not accepted");
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(BM_FrameReceive292);

std::vector<uint8_t> MakeMiB() {
    std::vector<uint8_t> data(1 << 20);
    // The product is formed first, then shifted, and the cast keeps its bits 13 to 20: index 0
    // gives 0, index 1 gives 187.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    return data;
}

void BM_Crc16Table1MiB(benchmark::State& state) {
    const std::vector<uint8_t> data = MakeMiB();
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc16(data.data(), data.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Crc16Table1MiB)->Unit(benchmark::kMicrosecond);

void BM_Crc16Bitwise1MiB(benchmark::State& state) {
    const std::vector<uint8_t> data = MakeMiB();
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc16Bitwise(data.data(), data.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Crc16Bitwise1MiB)->Unit(benchmark::kMicrosecond);

// Time of one call of `run`, averaged over `calls` calls. The two
// sides of a ratio take turns pass by pass, so both see the same load.
template <typename Run> double SecondsPerCall(Run&& run, int calls) {
    // The clock is read only before and after the whole loop, so its cost is spread over all
    // calls. `calls` must be above zero, as it is the divisor.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count() / calls;
}

// Keeps the fastest pass of each side, since other load can only make a pass slower. The two
// minima may come from different passes; a ratio below 1 means that ours is faster.
template <typename Ours, typename Reference>
void PrintRatio(const char* what, Ours&& ours, Reference&& reference, int calls) {
    // Larger than any real time per call, so the first pass always replaces it.
    double best = 1e9;
    double bestReference = 1e9;
    for (int pass = 0; pass < 15; ++pass) {
        best = std::min(best, SecondsPerCall(ours, calls));
        bestReference = std::min(bestReference, SecondsPerCall(reference, calls));
    }
    std::printf("%s: ours %.3f us, plain loop %.3f us, ratio %.2f\n", what, best * 1e6,
                bestReference * 1e6, best / bestReference);
}

} // namespace

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv; whatever is left counts as unknown and ends the
    // program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Best of 15 interleaved passes (wall clock) for the ratio lines.
    const std::vector<uint8_t> program = MakeProgram();
    std::vector<uint8_t> septets(280);
    std::vector<uint8_t> back(kProgramBytes);
    std::vector<uint8_t> referenceSeptets(280);
    CBitStream packed(septets.data(), 280 * 8);
    PackBytes(packed, kProgramBytes, program.data());
    ReferencePack(program.data(), kProgramBytes, referenceSeptets.data());
    // Both vectors hold exactly 280 septets, so this compares the full output. The ratios below
    // mean something only if both sides do the same work.
    if (septets != referenceSeptets) {
        std::fprintf(stderr, "PackBytes and the plain loop disagree\n");
        return 1;
    }
    PrintRatio(
        "PackBytes of 245 bytes",
        [&] {
            CBitStream stream(septets.data(), 280 * 8);
            benchmark::DoNotOptimize(PackBytes(stream, kProgramBytes, program.data()));
            benchmark::ClobberMemory();
        },
        [&] {
            // Writes to the same buffer as our side. As both give equal septets, the buffer still
            // holds valid input for the unpacking ratio that follows.
            benchmark::DoNotOptimize(ReferencePack(program.data(), kProgramBytes, septets.data()));
            benchmark::ClobberMemory();
        },
        2000);
    PrintRatio(
        "UnpackBytes of 280 septets",
        [&] {
            CBitStream stream(septets.data(), 280 * 8);
            benchmark::DoNotOptimize(UnpackBytes(stream, back.data(), 280, kProgramBytes));
            benchmark::ClobberMemory();
        },
        [&] {
            benchmark::DoNotOptimize(ReferenceUnpack(septets.data(), 280, back.data()));
            benchmark::ClobberMemory();
        },
        2000);

    const std::vector<uint8_t> data = MakeMiB();
    double table = 1e9;
    double bitwise = 1e9;
    // One call covers a whole MiB, so a single call per pass is timed, and five passes take turns
    // as in PrintRatio.
    for (int pass = 0; pass < 5; ++pass) {
        table = std::min(
            table,
            SecondsPerCall([&] { benchmark::DoNotOptimize(Crc16(data.data(), data.size())); }, 1));
        bitwise = std::min(
            bitwise,
            SecondsPerCall(
                [&] { benchmark::DoNotOptimize(Crc16Bitwise(data.data(), data.size())); }, 1));
    }
    // This ratio is the other way round, slow over fast: 4 ms against 0.5 ms would print 8.0x.
    std::printf("CRC-16 over 1 MiB: table %.3f ms, bit by bit %.3f ms, table is %.1fx faster\n",
                table * 1e3, bitwise * 1e3, bitwise / table);
    return 0;
}
