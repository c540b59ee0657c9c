/*
 * Gives each zip test its own scratch folder and the means to fill and inspect it. A test writes
 * inputs below root, runs the archive code on them and reads the results back as whole strings, so
 * contents compare byte for byte. Program names and bytes are computed from an index, which lets a
 * test check extracted files without keeping the originals. File times have one interface and two
 * implementations, one for Windows and one for POSIX.
 */
#pragma once
// A scratch folder per test, with helpers to write, read and time files.
#include "tests/support/scratch_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <wx/string.h>
#ifdef _WIN32
#include <wx/datetime.h>
#include <wx/filename.h>
#else
#include <unistd.h>
#endif

namespace ZipTest {

namespace fs = std::filesystem;

class ZipFixture : public ::testing::Test {
protected:
    static wxString W(const fs::path& p) { return wxString(p.string()); }

    // Binary mode keeps line ends as they are on Windows. The parent folder has to exist already,
    // because ofstream creates none.
    static void WriteFile(const fs::path& path, const std::string& data) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
    }

    // A file that cannot be opened reads as an empty string, so comparing with non-empty data also
    // catches a file that was never written.
    static std::string ReadFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

#ifdef _WIN32
    // Windows keeps file times in 100 ns steps; the toolkit gives milliseconds.
    static void SetModificationTime(const fs::path& path, time_t seconds, long nanoseconds) {
        wxDateTime time(seconds);
        // Anything below a millisecond is cut off: 500000000 ns becomes 500 ms.
        time.SetMillisecond(static_cast<wxDateTime::wxDateTime_t>(nanoseconds / 1000000));
        ASSERT_TRUE(wxFileName(W(path)).SetTimes(&time, &time, nullptr));
    }

    static struct timespec ModificationTime(const fs::path& path) {
        wxDateTime time;
        wxFileName(W(path)).GetTimes(nullptr, &time, nullptr);
        return {time.GetTicks(), static_cast<long>(time.GetMillisecond()) * 1000000};
    }
#else
    static void SetModificationTime(const fs::path& path, time_t seconds, long nanoseconds) {
        // The first element is the access time, the second the modification time; both get the
        // same value.
        struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    static struct timespec ModificationTime(const fs::path& path) {
        // Zeroed first, so a path that cannot be examined yields time 0 instead of stray memory.
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mtim;
    }
#endif

    // Every path below root that is not below the allowed folder.
    std::vector<fs::path> FilesOutside(const fs::path& allowed) const {
        std::vector<fs::path> found;
        for (const auto& item : fs::recursive_directory_iterator(root)) {
            const std::string p = item.path().string();
            if (p.rfind(allowed.string(), 0) != 0 && p.rfind(allowed.string() + "/", 0) != 0)
                found.push_back(item.path());
        }
        return found;
    }

    // A program file's worth of bytes: header-sized prefix, payload, two check bytes.
    static std::string ProgramBytes(int index) {
        // 276 bytes in all. Index 0 starts 0, 31, 62 and index 1 starts 7, 38, 69; indexes below
        // 256 all give different contents, so swapped files are noticed.
        std::string data(24 + 250 + 2, '\0');
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>((i * 31 + static_cast<size_t>(index) * 7) & 0xFF);
        return data;
    }

    static std::string ProgramName(int index) {
        char name[32];
        std::snprintf(name, sizeof(name), "Program %03d.vx4p", index);
        return name;
    }

    // Must be declared before root, which is initialised from its path.
    BevraTest::CScratchFolder scratch{"zip_test"};
    const fs::path root = scratch.Path();
};

} // namespace ZipTest
