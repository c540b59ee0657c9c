#pragma once
// Program files and bank archives for the bank tests: writing and reading them,
// and the broken archives that Send Bank must refuse before it sends anything.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "file/bin_file_stream.h"
#include "file/file_info.h"
#include "queue/folder_zip.h"
#include "tests/harl/zip/raw_zip.h"

namespace BankTest {

namespace fs = std::filesystem;

// Wide on Windows, so that no name is lost to the ANSI code page.
inline wxString W(const fs::path& path) {
    return wxString(path.native());
}

// `size` bytes that travel whole in the 7-bit form (their last bits are 0).
inline std::vector<uint8_t> ProgramData(size_t size, uint8_t seed) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(seed * 31 + i * 7);
    if (size % 7 != 0)
        data.back() = 0;
    return data;
}

inline void WriteProgram(const fs::path& path, int32_t slot, const std::vector<uint8_t>& data,
                         int32_t attribute = 0x12, uint32_t location = 0x40) {
    File::FileInfo info;
    info.value0 = location;
    info.value1 = slot;
    info.value2 = 0;
    info.value3 = attribute;
    info.typeTag = File::MakeTypeTag("vx4p");
    File::CBINFileOutputStream out(W(path), &info);
    out.Write(data.data(), data.size());
    out.Close();
}

struct ProgramFile {
    File::ErrorCode error = File::ErrorCode::kError;
    File::FileInfo info;
    std::vector<uint8_t> data;
};

inline ProgramFile ReadProgram(const fs::path& path) {
    ProgramFile file;
    File::CBINFileInputStream in(W(path), &file.info);
    file.error = in.ReadInfo();
    if (file.error == File::ErrorCode::kSuccess) {
        file.data.resize(in.GetSize());
        if (!file.data.empty())
            in.Read(file.data.data(), file.data.size());
    }
    return file;
}

inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Packs every file of `folder` into `archive` as Get Bank does.
inline bool ZipFolder(const fs::path& folder, const fs::path& archive) {
    Queue::CFolderZip zip(W(folder), W(archive));
    return zip.Run() == Queue::StepResult::kOk;
}

// The entry names of an archive, in archive order.
inline std::vector<std::string> EntryNames(const fs::path& archive) {
    std::vector<std::string> names;
    wxFileInputStream file(W(archive));
    wxZipInputStream zip(file);
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry;
         entry.reset(zip.GetNextEntry()))
        names.push_back(entry->GetName(wxPATH_UNIX).ToStdString());
    return names;
}

// An archive whose programs sit in the given slots, one file each.
inline void MakeBank(const fs::path& scratch, const fs::path& archive,
                     const std::vector<int32_t>& slots) {
    fs::path folder = scratch / "bank-";
    folder += archive.stem();
    fs::create_directories(folder);
    int n = 0;
    for (int32_t slot : slots) {
        char name[32];
        std::snprintf(name, sizeof name, "file %02d.vx4p", n++);
        WriteProgram(folder / name, slot, ProgramData(14, static_cast<uint8_t>(n)));
    }
    ZipFolder(folder, archive);
}

// An archive that Send Bank must refuse, and the text it shows. In the text
// "{archive}" stands for the archive's path and "{name}" for its file name; no
// text names the work folder, which is gone when the user reads it.
struct BrokenArchive {
    const char* description;
    std::function<void(const fs::path& scratch, const fs::path& archive)> make;
    std::string text;
    std::string warning = {}; // what verify and inspect say before the text, if anything
};

inline const char* const kCorrupt = "Bank archive seems corrupt";
inline const char* const kProblem = "There was a problem with the bank archive:\n\n";

inline std::vector<BrokenArchive> BrokenArchives() {
    using ZipTest::Build;
    using ZipTest::Stored;
    return {
        {"not a zip", [](const fs::path&, const fs::path& a) { WriteBytes(a, "not a zip"); },
         kCorrupt},
        {"missing file", [](const fs::path&, const fs::path&) {}, "File {archive} does not exist"},
        {"a folder", [](const fs::path&, const fs::path& a) { fs::create_directories(a); },
         "{archive} is a folder, not a bank file"},
        {"no entries", [](const fs::path&, const fs::path& a) { WriteBytes(a, Build({})); },
         kCorrupt},
        {"unsafe name",
         [](const fs::path& s, const fs::path& a) {
             WriteProgram(s / "p.vx4p", 1, ProgramData(14, 1));
             const std::string program = ReadBytes(s / "p.vx4p");
             WriteBytes(
                 a, Build({Stored("Program 000.vx4p", program), Stored("../evil.vx4p", program)}));
         },
         kCorrupt},
        {"51 files",
         [](const fs::path& s, const fs::path& a) {
             std::vector<int32_t> slots;
             for (int32_t i = 0; i < 51; ++i)
                 slots.push_back(i % 50);
             MakeBank(s, a, slots);
         },
         "Bank archive contains too many files (51, max is 50)"},
        {"duplicate slot 4",
         [](const fs::path& s, const fs::path& a) {
             MakeBank(s, a, {4, 4});
         },
         std::string(kProblem) + "Several programs want program destination 5"},
        {"slot 50",
         [](const fs::path& s, const fs::path& a) {
             MakeBank(s, a, {0, 50});
         },
         std::string(kProblem) + "Program meta data is invalid (entry 50 >= 50)"},
        {"slot -1", [](const fs::path& s, const fs::path& a) { MakeBank(s, a, {-1}); },
         std::string(kProblem) + "Program meta data is invalid (entry -1 >= 50)"},
        {"bad checksum",
         [](const fs::path& s, const fs::path& a) {
             fs::create_directories(s / "bank");
             WriteProgram(s / "bank" / "Program 003.vx4p", 3, ProgramData(14, 3));
             std::string bytes = ReadBytes(s / "bank" / "Program 003.vx4p");
             bytes[30] ^= 0x01;
             WriteBytes(s / "bank" / "Program 003.vx4p", bytes);
             ZipFolder(s / "bank", a);
         },
         "Unable to open file Program 003.vx4p in {name}: Checksum error (File seems broken)"},
        {"too large to send",
         [](const fs::path& s, const fs::path& a) {
             fs::create_directories(s / "bank");
             WriteProgram(s / "bank" / "Program 000.vx4p", 0, ProgramData(246, 1));
             ZipFolder(s / "bank", a);
         },
         std::string(kProblem) + "Program 000.vx4p in {name} is too large to send "
                                 "(246 bytes, max is 245)",
         "Program 1 is 246 bytes: Send Bank cannot send programs over 245 bytes"},
        {"last bits without a septet",
         [](const fs::path& s, const fs::path& a) {
             fs::create_directories(s / "bank");
             WriteProgram(s / "bank" / "Program 000.vx4p", 0, ProgramData(7, 1));
             WriteProgram(s / "bank" / "Program 001.vx4p", 1, {0x01});
             ZipFolder(s / "bank", a);
         },
         std::string(kProblem) + "Program 001.vx4p in {name} cannot be sent whole: "
                                 "its last bits would be lost"},
    };
}

// The text of `row` for the archive at `archive`.
inline std::string TextFor(const BrokenArchive& row, const fs::path& archive) {
    std::string text = row.text;
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{archive}", archive.string()},
          {"{name}", archive.filename().string()}}) {
        const size_t at = text.find(key);
        if (at != std::string::npos)
            text.replace(at, key.size(), value);
    }
    return text;
}

// `row`'s archive made anew at `archive`, its files in a folder of its own below `scratch`.
inline void MakeBroken(const BrokenArchive& row, const fs::path& scratch, const fs::path& archive) {
    const fs::path folder = scratch / row.description;
    fs::create_directories(folder);
    fs::remove(archive);
    row.make(folder, archive);
}

// What bevra-bank writes on stderr when verify refuses `row`: the warning, if the
// row has one, then the refusal.
inline std::string ToolRefusalFor(const BrokenArchive& row, const fs::path& archive) {
    const std::string warning =
        row.warning.empty() ? std::string() : "bevra-bank: " + row.warning + "\n";
    return warning + "bevra-bank: " + TextFor(row, archive) + "\n";
}

} // namespace BankTest
