// Arbitrary bytes as a bank archive: unpack into a scratch folder, check that nothing
// landed beside it and that a failed run left no destination behind, then clean up.
#include "file/folder.h"
#include "harl/zip/zip_archive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/init.h>
#include <wx/log.h>

namespace {

const std::string& Base() {
    static const std::string base = "/tmp/unzip_fuzz_" + std::to_string(::getpid());
    return base;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static wxInitializer wx;
    wxLog::EnableLogging(false); // debug diagnostics would only slow the run
    File::DeleteFolder(Base());
    ::mkdir(Base().c_str(), 0700);
    std::atexit([] { File::DeleteFolder(Base()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string archive = Base() + "/archive.zip";
    const std::string destination = Base() + "/dest";
    FILE* file = std::fopen(archive.c_str(), "wb");
    if (!file)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, file);
    std::fclose(file);

    const auto result = Harl::Zip::CZipArchive(archive, nullptr).Unzip(destination);
    if (result != Harl::Zip::CZipArchive::Result::kDone && wxDirExists(destination))
        __builtin_trap();

    // The scratch folder may hold only the archive and the destination.
    wxDir dir(Base());
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
         more; more = dir.GetNext(&name)) {
        if (name != "archive.zip" && name != "dest")
            __builtin_trap();
    }
    File::DeleteFolder(destination);
    return 0;
}
