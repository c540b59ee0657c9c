#include "queue/folder_zip.h"

#include "file/folder.h"
#include "harl/zip/zip_archive.h"
#include "queue/dummy.h"

#include <wx/dir.h>

namespace Queue {

namespace {

// Every file below the folder, subfolders included, hidden ones left out.
void ListFiles(const wxString& folder, wxArrayString& files) {
    wxDir::GetAllFiles(folder, &files, "*.*", wxDIR_FILES | wxDIR_DIRS);
}

} // namespace

CDummy& CDummy::Instance() {
    static CDummy instance;
    return instance;
}

const char* const kEmptyBankText = "Bank does not contain any files";

CFolderZip::CFolderZip(const wxString& sourceFolder_, const wxString& archivePath_)
    : sourceFolder(sourceFolder_), archivePath(archivePath_) {
}

int32_t CFolderZip::Run() {
    if (!File::DirExists(sourceFolder)) {
        errorText = "Source folder does not exist";
        return kEntryFailed;
    }
    wxArrayString list;
    ListFiles(sourceFolder, list);
    if (list.empty()) {
        errorText = kEmptyBankText;
        return kEntryFailed;
    }
    Harl::Zip::CZipArchive archive(archivePath, &CDummy::Instance());
    if (archive.Zip(list, sourceFolder) != Harl::Zip::CZipArchive::kDone) {
        errorText = "Unable to create archive " + archive.GetFailure();
        return kEntryFailed;
    }
    return kEntryOk;
}

CFolderUnzip::CFolderUnzip(const wxString& archivePath_, const wxString& destinationFolder_)
    : archivePath(archivePath_), destinationFolder(destinationFolder_) {
}

int32_t CFolderUnzip::Run() {
    if (!File::DirExists(destinationFolder)) {
        errorText = "Destination folder does not exist";
        return kEntryFailed;
    }
    Harl::Zip::CZipArchive archive(archivePath, &CDummy::Instance());
    if (archive.Unzip(destinationFolder) != Harl::Zip::CZipArchive::kDone) {
        errorText = "Unable to unzip archive";
        return kEntryFailed;
    }
    files.Clear();
    ListFiles(destinationFolder, files);
    if (files.empty()) {
        errorText = "No files in archive";
        return kEntryFailed;
    }
    return kEntryOk;
}

} // namespace Queue
