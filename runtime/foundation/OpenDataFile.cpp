#include "foundation/OpenDataFile.h"

#include "foundation/FileUtilities.h"
#include "foundation/TException.h"
#include "foundation/TVekDatabaseUnStructured.h"
#include "foundation/TVekSortedDatabase.h"
#include "platform/FileSystem.h"

std::unique_ptr<TVekDatabase> OpenDataFile(TFileDescription& description)
{
    Platform::CriticalSectionGuard guard(description.GetLock());
    // A file the entry keeps open for data files has its folder: the object
    // takes it over without looking at the path again.
    const Platform::File* kept = description.GetKeptFile();
    const bool keptOpen = kept != nullptr && kept->IsOpen() && description.GetKeptMode() == 1;
    if (!keptOpen) {
        const std::wstring& path = description.GetFullPath().empty() ? description.GetLogicalName() : description.GetFullPath();
        // The folder where TFile will open the file, so a relative name makes its
        // folders under the project folder, as it is opened there.
        const std::wstring absolute = TFile::MakeAbsolutePath(path);
        if (const size_t last = absolute.rfind(L'\\'); last != std::wstring::npos && last > 0) {
            const std::wstring folder = absolute.substr(0, last);
            Platform::Result<Platform::FileStatus> status = Platform::GetFileStatus(folder);
            if (!(status && status.Value().IsDirectory()) && !CreateDirectoryPath(folder))
                return nullptr;
        }
    }
    try {
        if (!description.IsFixedLayout())
            return std::make_unique<TVekDatabaseUnStructured>(description);
        if (description.GetKeyFieldCount() != 0)
            return std::make_unique<TVekSortedDatabase>(description);
        return std::make_unique<TVekDatabase>(description);
    } catch (const TXCeptFile& error) {
        if (error.GetCode() == TXCeptFile::kAccessDenied)
            return nullptr;
        throw;
    }
}
