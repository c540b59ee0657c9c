// Program files: header layout, checksum, payload-relative positions and damaged files.
#include "file/bin_file_stream.h"
#include "file/error_codes.h"
#include "pexa/port/crc16.h"
#include "tests/support/scratch_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Writes program files with the output stream, reads them back through the input stream, and
// compares both with the raw bytes on disk. A file is a 24-byte header, the payload and a 16-bit
// checksum over everything before it, while stream positions and sizes count payload bytes only.
// Tests on damaged files load a good file, change bytes and save it again, so that one rule breaks
// at a time. Opening the input stream checks the checksum, and ReadInfo checks the header
// afterwards and fills the caller's record only on success.
class BinFileTest : public ::testing::Test {
protected:
    // The default name carries the extension vx4p, matching the type tag in ExampleInfo.
    wxString Path(const std::string& name = "Program 003.vx4p") const {
        return wxString((folder / name).string());
    }

    // The type tag holds ASCII characters with the first one in the highest byte: 0x76, 0x78,
    // 0x34, 0x70 is "vx4p".
    static File::FileInfo ExampleInfo() {
        File::FileInfo info;
        info.value0 = 0x40;
        info.value1 = 3;
        info.value2 = 0;
        info.value3 = 0x12;
        info.typeTag = 0x76783470;
        return info;
    }

    // Writes a program file the way the program does.
    void Write(const wxString& path, File::FileInfo info, const Bytes& payload) {
        // The stream gets the address of this by-value copy, which has to live until Close because
        // the record is read there. A failing ASSERT returns from this helper only, so the calling
        // test carries on.
        File::CBINFileOutputStream out(path, &info);
        ASSERT_EQ(out.GetError(), File::ErrorCode::kSuccess);
        // The position is relative to the payload, so the 24 header bytes never show: after a
        // 5-byte payload TellO gives 5, not 29.
        EXPECT_EQ(out.TellO(), 0);
        if (!payload.empty())
            out.Write(payload.data(), payload.size());
        EXPECT_EQ(out.TellO(), static_cast<wxFileOffset>(payload.size()));
        EXPECT_TRUE(out.Close());
    }

    // A file that can't be opened gives an empty vector, because the iterator of a failed stream
    // equals the end iterator at once.
    static Bytes Load(const wxString& path) {
        std::ifstream in(path.ToStdString(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Truncation matters when a shorter byte set replaces a longer file, since leftover bytes
    // would otherwise change the length and the checksum position.
    static void Save(const wxString& path, const Bytes& bytes) {
        std::ofstream out(path.ToStdString(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    // Replaces the stored checksum by the right one for the bytes before it.
    static void Reseal(Bytes& bytes) {
        // Needs at least two bytes, as size() - 2 would wrap around otherwise. The checksum is
        // stored low byte first, so 0x1234 becomes 0x34, 0x12.
        const uint16_t crc = Pexa::Port::Crc16Bitwise(bytes.data(), bytes.size() - 2);
        bytes[bytes.size() - 2] = static_cast<uint8_t>(crc);
        bytes[bytes.size() - 1] = static_cast<uint8_t>(crc >> 8);
    }

    // Every field differs from what ExampleInfo holds, so a partly filled record shows up. The
    // values must stay in step with ExpectUntouched.
    static File::FileInfo Sentinel() {
        File::FileInfo info;
        info.value0 = 0xAAAA;
        info.value1 = 0x5555;
        info.value2 = 77;
        info.value3 = 88;
        info.typeTag = 99;
        return info;
    }

    // The text names the damaged byte or the case, since the check runs inside loops.
    static void ExpectUntouched(const File::FileInfo& info, const std::string& what) {
        EXPECT_EQ(info.value0, 0xAAAAu) << what;
        EXPECT_EQ(info.value1, 0x5555) << what;
        EXPECT_EQ(info.value2, 77) << what;
        EXPECT_EQ(info.value3, 88) << what;
        EXPECT_EQ(info.typeTag, 99u) << what;
    }

    BevraTest::CScratchFolder scratch{"bin_file_test"};
    // Members are initialised in declaration order, so scratch has to stay above folder, which
    // takes its path from it.
    const fs::path folder = scratch.Path();
};

TEST_F(BinFileTest, ExampleHeaderBytesAndChecksum) {
    const Bytes payload = {1, 2, 3, 4, 5};
    Write(Path(), ExampleInfo(), payload);
    const Bytes file = Load(Path());
    // In order: the tag "CBIN", four version bytes of zero, the type tag as text, then value0 and
    // value1 in two bytes each and value2 and value3 in four each. The numbers are little-endian,
    // so 0x40 is stored as 0x40, 0x00.
    const Bytes header = {0x43, 0x42, 0x49, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x76, 0x78, 0x34, 0x70,
                          0x40, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00};
    ASSERT_EQ(file.size(), 24u + payload.size() + 2u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 24), header);
    EXPECT_EQ(Bytes(file.begin() + 24, file.end() - 2), payload);
    const uint16_t crc = Pexa::Port::Crc16Bitwise(file.data(), file.size() - 2);
    EXPECT_EQ(file[file.size() - 2], crc & 0xFF);
    EXPECT_EQ(file[file.size() - 1], crc >> 8);
}

TEST_F(BinFileTest, RoundTripGivesPayloadAndRecordBack) {
    Bytes payload(300);
    // Multiplying by 7 gives 256 different bytes before the pattern repeats, so lost or shifted
    // data can't match by chance.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7);
    Write(Path(), ExampleInfo(), payload);

    File::FileInfo info = Sentinel();
    File::CBINFileInputStream in(Path(), &info);
    EXPECT_EQ(in.GetError(), File::ErrorCode::kSuccess);
    EXPECT_TRUE(in.IsValid());
    EXPECT_EQ(in.TellI(), 0);
    EXPECT_EQ(in.GetSize(), payload.size());
    // Reading the record between opening and the first Read must not move the payload position;
    // the full comparison below would fail if it did.
    EXPECT_EQ(in.ReadInfo(), File::ErrorCode::kSuccess);
    EXPECT_EQ(info.value0, 0x40u);
    EXPECT_EQ(info.value1, 3);
    EXPECT_EQ(info.value2, 0);
    EXPECT_EQ(info.value3, 0x12);
    EXPECT_EQ(info.typeTag, 0x76783470u);
    Bytes back(payload.size());
    in.Read(back.data(), back.size());
    EXPECT_EQ(in.LastRead(), payload.size());
    EXPECT_EQ(back, payload);
    // The end is reported as soon as the last payload byte has been taken, without a further read
    // that comes back short.
    EXPECT_TRUE(in.Eof());
    EXPECT_FALSE(in.CanRead());
}

// The smallest valid file is 24 header bytes plus 2 checksum bytes. It opens without an error and
// has a readable record, yet offers nothing to read.
TEST_F(BinFileTest, EmptyPayloadIs26BytesAndReadsNothing) {
    Write(Path(), ExampleInfo(), {});
    EXPECT_EQ(fs::file_size(Path().ToStdString()), 26u);
    File::FileInfo info = Sentinel();
    File::CBINFileInputStream in(Path(), &info);
    EXPECT_EQ(in.GetError(), File::ErrorCode::kSuccess);
    EXPECT_EQ(in.GetSize(), 0u);
    EXPECT_EQ(in.ReadInfo(), File::ErrorCode::kSuccess);
    EXPECT_EQ(info.value1, 3);
    EXPECT_EQ(in.TellI(), 0);
    uint8_t byte = 0;
    in.Read(&byte, 1);
    EXPECT_EQ(in.LastRead(), 0u);
    EXPECT_TRUE(in.Eof());
    EXPECT_FALSE(in.CanRead());
    // A seek must land on an existing payload byte, so even position 0 is refused here.
    EXPECT_EQ(in.SeekI(0), wxInvalidOffset);
}

TEST_F(BinFileTest, EverySingleByteChangeIsAChecksumError) {
    Write(Path(), ExampleInfo(), {9, 8, 7, 6, 5});
    const Bytes good = Load(Path());
    for (size_t at = 0; at < good.size(); ++at) {
        // Lowest bit, highest bit and all bits of a byte. A 16-bit CRC detects any change confined
        // to one byte, so none of the 31 positions needs an exception, the stored checksum
        // included.
        for (uint8_t flip : {0x01, 0x80, 0xFF}) {
            Bytes bad = good;
            bad[at] ^= flip;
            Save(Path(), bad);
            File::FileInfo info = Sentinel();
            File::CBINFileInputStream in(Path(), &info);
            const std::string what = "byte " + std::to_string(at) + " xor " + std::to_string(flip);
            EXPECT_EQ(in.GetError(), File::ErrorCode::kChecksumError) << what;
            EXPECT_FALSE(in.IsValid()) << what;
            // Damage to the tag or version also reports the checksum error, because that check
            // comes before the header is looked at. The record stays as it was.
            EXPECT_EQ(in.ReadInfo(), File::ErrorCode::kChecksumError) << what;
            ExpectUntouched(info, what);
        }
    }
}

TEST_F(BinFileTest, WrongTagOrVersionWithGoodChecksumIsAHeaderError) {
    const struct {
        const char* description;
        size_t offset;
        uint8_t value;
    } cases[] = {
        {"tag CBIX", 3, 'X'},
        {"tag lower case", 0, 'c'},
        {"version 1", 4, 1},
        {"version high byte", 7, 0x80},
    };
    Write(Path(), ExampleInfo(), {1, 2, 3});
    const Bytes good = Load(Path());
    for (const auto& c : cases) {
        Bytes bad = good;
        bad[c.offset] = c.value;
        // Without a matching checksum the file would already fail on opening and the header check
        // would never be reached.
        Reseal(bad);
        Save(Path(), bad);
        File::FileInfo info = Sentinel();
        File::CBINFileInputStream in(Path(), &info);
        EXPECT_EQ(in.GetError(), File::ErrorCode::kSuccess) << c.description;
        EXPECT_EQ(in.ReadInfo(), File::ErrorCode::kHeaderError) << c.description;
        // The header error is only the return value of ReadInfo; the stream's own error code stays
        // at success.
        EXPECT_EQ(in.GetError(), File::ErrorCode::kSuccess) << c.description;
        ExpectUntouched(info, c.description);
    }
}

// value0 and value1 keep only their low 16 bits in the file, and value1 comes back sign-extended.
// 65541 is 0x10005 and returns as 5; 40000 is 0x9C40, stored as 0x40, 0x9C, and returns as -25536.
// value2 and value3 keep all 32 bits, so -2 and -123456 survive.
TEST_F(BinFileTest, ValueWidths) {
    const struct {
        const char* description;
        uint32_t value0;
        int32_t value1;
        int32_t value2;
        uint8_t bytes12to15[4];
        uint32_t back0;
        int32_t back1;
    } cases[] = {
        {"value0 65535", 65535, 0, 0, {0xFF, 0xFF, 0x00, 0x00}, 65535, 0},
        {"value0 keeps low 16 bits", 65541, 0, 0, {0x05, 0x00, 0x00, 0x00}, 5, 0},
        {"value1 -1", 0, -1, 0, {0x00, 0x00, 0xFF, 0xFF}, 0, -1},
        {"value1 read back signed", 0, 40000, 0, {0x00, 0x00, 0x40, 0x9C}, 0, 40000 - 65536},
        {"value2 full 32 bits", 0, 0, -2, {0x00, 0x00, 0x00, 0x00}, 0, 0},
    };
    for (const auto& c : cases) {
        File::FileInfo info;
        info.value0 = c.value0;
        info.value1 = c.value1;
        info.value2 = c.value2;
        info.value3 = -123456;
        info.typeTag = 0x61620000; // "ab": the type field stops at the first zero byte
        Write(Path(), info, {1});
        const Bytes file = Load(Path());
        EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 16),
                  Bytes(c.bytes12to15, c.bytes12to15 + 4))
            << c.description;
        EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 12), Bytes({'a', 'b', 0, 0}))
            << c.description;
        File::FileInfo back = Sentinel();
        File::CBINFileInputStream in(Path(), &back);
        ASSERT_EQ(in.ReadInfo(), File::ErrorCode::kSuccess) << c.description;
        EXPECT_EQ(back.value0, c.back0) << c.description;
        EXPECT_EQ(back.value1, c.back1) << c.description;
        EXPECT_EQ(back.value2, c.value2) << c.description;
        EXPECT_EQ(back.value3, -123456) << c.description;
        EXPECT_EQ(back.typeTag, 0x61620000u) << c.description;
    }
}

TEST_F(BinFileTest, ReadStopsAtThePayloadEnd) {
    const Bytes payload = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    Write(Path(), ExampleInfo(), payload);
    File::FileInfo info;
    File::CBINFileInputStream in(Path(), &info);
    ASSERT_TRUE(in.IsValid());
    Bytes first(4);
    in.Read(first.data(), first.size());
    EXPECT_EQ(first, Bytes(payload.begin(), payload.begin() + 4));
    EXPECT_EQ(in.TellI(), 4);
    EXPECT_TRUE(in.CanRead());
    EXPECT_FALSE(in.Eof());
    // The filler 0xEE marks bytes the stream did not write. Of the 100 requested only 6 remain, so
    // rest[6] must still hold it.
    Bytes rest(100, 0xEE);
    in.Read(rest.data(), rest.size());
    ASSERT_EQ(in.LastRead(), 6u);
    EXPECT_EQ(Bytes(rest.begin(), rest.begin() + 6), Bytes(payload.begin() + 4, payload.end()));
    EXPECT_EQ(rest[6], 0xEE); // the checksum is never delivered
    EXPECT_TRUE(in.Eof());
    EXPECT_FALSE(in.CanRead());
    in.Read(rest.data(), rest.size());
    EXPECT_EQ(in.LastRead(), 0u);
}

TEST_F(BinFileTest, SeekLimits) {
    const Bytes payload = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    Write(Path(), ExampleInfo(), payload);
    File::FileInfo info;
    File::CBINFileInputStream in(Path(), &info);
    const struct {
        const char* description;
        // With 10 payload bytes the valid positions are 0 to 9. 1 << 33 would become 0, a valid
        // position, if it were cut to 32 bits, so it must be rejected at full width.
        wxFileOffset pos;
        wxFileOffset result;
    } cases[] = {
        {"last byte", 9, 9},
        {"first byte", 0, 0},
        {"payload end", 10, wxInvalidOffset},
        {"negative", -1, wxInvalidOffset},
        {"beyond 32 bits", wxFileOffset(1) << 33, wxInvalidOffset},
        {"into the checksum", 11, wxInvalidOffset},
    };
    for (const auto& c : cases) {
        // Starting each case from 5 makes a refused seek visible: the position must still be 5
        // afterwards.
        ASSERT_EQ(in.SeekI(5), 5);
        EXPECT_EQ(in.SeekI(c.pos), c.result) << c.description;
        const wxFileOffset expected = c.result == wxInvalidOffset ? 5 : c.pos;
        EXPECT_EQ(in.TellI(), expected) << c.description;
        uint8_t byte = 0;
        // Reading a byte proves that the real file position agrees with what TellI reports.
        in.Read(&byte, 1);
        ASSERT_EQ(in.LastRead(), 1u) << c.description;
        EXPECT_EQ(byte, payload[static_cast<size_t>(expected)]) << c.description;
    }
}

TEST_F(BinFileTest, ShortFilesFailWithoutHanging) {
    // Anything below 26 bytes can't hold header and checksum. The two 0xFF bytes are a correct
    // checksum over zero bytes, so only the length can rule that file out.
    const struct {
        const char* description;
        bool exists;
        Bytes bytes;
    } cases[] = {
        {"missing", false, {}},
        {"empty", true, {}},
        {"one byte", true, {0x43}},
        {"two bytes: the checksum of nothing", true, {0xFF, 0xFF}},
        {"25 bytes", true, Bytes(25, 0)},
        {"header only", true, {'C', 'B', 'I', 'N', 0, 0, 0, 0, 'v', 'x', '4', 'p',
                               0,   0,   0,   0,   0, 0, 0, 0, 0,   0,   0,   0}},
    };
    for (const auto& c : cases) {
        // Clears the previous case's file, so that "missing" really means missing.
        fs::remove(Path().ToStdString());
        if (c.exists)
            Save(Path(), c.bytes);
        File::FileInfo info = Sentinel();
        File::CBINFileInputStream in(Path(), &info);
        EXPECT_NE(in.GetError(), File::ErrorCode::kSuccess) << c.description;
        EXPECT_FALSE(in.IsValid()) << c.description;
        EXPECT_NE(in.ReadInfo(), File::ErrorCode::kSuccess) << c.description;
        ExpectUntouched(info, c.description);
        EXPECT_EQ(in.GetSize(), 0u) << c.description;
        EXPECT_FALSE(in.CanRead()) << c.description;
        uint8_t buffer[64];
        in.Read(buffer, sizeof(buffer));
        EXPECT_EQ(in.LastRead(), 0u) << c.description;
        EXPECT_EQ(in.SeekI(0), wxInvalidOffset) << c.description;
    }
}

// The stream doesn't create missing parent folders, and Close also reports failure after a failed
// open.
TEST_F(BinFileTest, UncreatableFileIsAFileError) {
    File::FileInfo info = ExampleInfo();
    File::CBINFileOutputStream out(Path("no such folder/x.vx4p"), &info);
    EXPECT_EQ(out.GetError(), File::ErrorCode::kFileError);
    EXPECT_FALSE(out.Close());
    EXPECT_FALSE(fs::exists(folder / "no such folder"));
}

// The inner block destroys the output stream before the file is opened for reading. Destruction
// without Close doesn't leave a valid file behind, so an interrupted write is recognised later.
TEST_F(BinFileTest, UnclosedFileFailsVerification) {
    {
        File::FileInfo info = ExampleInfo();
        File::CBINFileOutputStream out(Path(), &info);
        out.Write("abc", 3);
    }
    File::FileInfo info = Sentinel();
    File::CBINFileInputStream in(Path(), &info);
    EXPECT_EQ(in.GetError(), File::ErrorCode::kChecksumError);
    EXPECT_EQ(in.ReadInfo(), File::ErrorCode::kChecksumError);
}

// The stream keeps the pointer to the record and reads it in Close. Callers may fill it in after
// writing the payload, but it has to stay alive until then.
TEST_F(BinFileTest, RecordIsReadAtClose) {
    File::FileInfo info;
    File::CBINFileOutputStream out(Path(), &info);
    out.Write("x", 1);
    info = ExampleInfo();
    info.value1 = 42;
    ASSERT_TRUE(out.Close());
    File::FileInfo back;
    File::CBINFileInputStream in(Path(), &back);
    ASSERT_EQ(in.ReadInfo(), File::ErrorCode::kSuccess);
    EXPECT_EQ(back.value1, 42);
}

TEST_F(BinFileTest, LargeFileSpansSeveralChecksumBlocks) {
    // 1048676 bytes, which is two stretches of 0x80000 and a remainder of 100, so the running
    // checksum has to carry over from one block to the next.
    Bytes payload(0x80000 * 2 + 100);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i ^ (i >> 9));
    Write(Path(), ExampleInfo(), payload);
    const Bytes file = Load(Path());
    const uint16_t crc = Pexa::Port::Crc16Bitwise(file.data(), file.size() - 2);
    // The shift binds tighter than the OR, so this joins the low byte and the high byte into one
    // 16-bit value.
    EXPECT_EQ(file[file.size() - 2] | file[file.size() - 1] << 8, crc);
    File::FileInfo info;
    File::CBINFileInputStream in(Path(), &info);
    EXPECT_EQ(in.GetError(), File::ErrorCode::kSuccess);
    EXPECT_EQ(in.GetSize(), payload.size());
}

} // namespace
