/*
 * Keeps the imager's queued picture name and its published state as small files in the run
 * folder's "imager" folder, so that every process of the terminal shares them. QueuePicture checks
 * the name and that the picture exists under the terminal root, replaces "queued", then wakes
 * watchers. TakeQueuedPicture claims the name by renaming it to "taken", then reads and deletes
 * it. PublishState and ReadState write and read "state", both bounded by kMaxStateBytes.
 */
#include "platform/terminal/ImagerControl.h"

#include "platform/ReplaceFile.h"
#include "platform/TerminalPath.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"
#include "platform/terminal/SimulatorControl.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace Platform {

namespace {

std::filesystem::path ImagerFolder()
{
    return GetRunFolder() / "imager";
}

// At most limit bytes of a small file; empty when it cannot be read.
std::string ReadSmallFile(const std::filesystem::path& path, size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    // Cutting to gcount makes a file that could not be opened come back empty, since nothing was
    // read.
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

void WakeWatchers()
{
    // When no simulator control is reached, the wake is skipped; the queued name still stands for
    // the next read.
    auto control = SimulatorControl::ForCurrentTerminal();
    if (control.Ok())
        control.Value()->Wake();
}

} // namespace

Status ImagerControl::QueuePicture(std::string_view name)
{
    // Refusing "." and ".." and any separator keeps the name to one file inside the picture
    // folder.
    if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == ".."
        || name.find_first_of("\\/:") != std::string_view::npos)
        return Error::InvalidParameter;
    // For example, "box.png" becomes the terminal path "\Imager\box.png", which ToHostPath maps to
    // the host file that is checked.
    const std::wstring path = std::wstring(kPictureFolder) + L"\\" + AnsiToWide(name);
    auto host = ToHostPath(path);
    std::error_code error;
    if (!host.Ok() || !std::filesystem::is_regular_file(host.Value(), error))
        return Error::FileNotFound;
    // A failure here is ignored; ReplaceFile reports it if the folder is still missing.
    std::filesystem::create_directories(ImagerFolder(), error);
    if (Status written = ReplaceFile(ImagerFolder() / "queued", name); !written.Ok())
        return written;
    WakeWatchers();
    return {};
}

std::optional<std::wstring> ImagerControl::TakeQueuedPicture()
{
    // The rename claims the name: a second reader finds nothing to rename.
    const std::filesystem::path queued = ImagerFolder() / "queued";
    const std::filesystem::path taken = ImagerFolder() / "taken";
    std::error_code error;
    std::filesystem::rename(queued, taken, error);
    // A failed rename means nothing was queued, or another reader claimed the name first.
    if (error)
        return std::nullopt;
    const std::string name = ReadSmallFile(taken, kMaxNameBytes);
    std::filesystem::remove(taken, error);
    // An empty "taken" file counts as nothing queued.
    if (name.empty())
        return std::nullopt;
    return std::wstring(kPictureFolder) + L"\\" + AnsiToWide(name);
}

bool ImagerControl::HasQueuedPicture()
{
    std::error_code error;
    return std::filesystem::exists(ImagerFolder() / "queued", error);
}

Status ImagerControl::PublishState(std::string_view text)
{
    std::error_code error;
    std::filesystem::create_directories(ImagerFolder(), error);
    return ReplaceFile(ImagerFolder() / "state", text.substr(0, kMaxStateBytes));
}

std::string ImagerControl::ReadState()
{
    return ReadSmallFile(ImagerFolder() / "state", kMaxStateBytes);
}

} // namespace Platform
