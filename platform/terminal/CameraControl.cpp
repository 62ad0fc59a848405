/*
 * Keeps the simulated camera's picture queue and its published state as files. QueuePicture checks
 * a host file, names it one past the highest numbered picture waiting, writes it into the picture
 * folder and wakes the simulator. TakeNextPicture claims the first name in sorted order by
 * renaming it into the run folder, reads it and deletes it. Both use PictureNames for the same
 * filter and order, so CountQueuedPictures counts exactly what TakeNextPicture would try. The
 * state is one file in the run folder's "camera" subfolder, written whole by PublishState and read
 * back by ReadState.
 */
#include "platform/terminal/CameraControl.h"

#include "platform/ReplaceFile.h"
#include "platform/TerminalPath.h"
#include "platform/TerminalRoot.h"
#include "platform/terminal/SimulatorControl.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>
#include <system_error>

#include <unistd.h>

namespace Platform {

namespace {

namespace fs = std::filesystem;

fs::path CameraRunFolder()
{
    return GetRunFolder() / "camera";
}

// The host folder of the pictures; none when the root cannot map it.
std::optional<fs::path> PictureFolder()
{
    auto host = ToHostPath(CameraControl::kPictureFolder);
    if (!host.Ok())
        return std::nullopt;
    return host.Value();
}

std::string LowerName(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A name the camera takes: not hidden (a writer's temporary begins with a
// dot), ending in a picture extension.
bool IsPictureName(const std::string& name)
{
    if (name.empty() || name[0] == '.')
        return false;
    const std::string lower = LowerName(name);
    for (const char* extension : {".jpg", ".jpeg", ".png"}) {
        const std::string_view ending(extension);
        // The length test keeps compare within the string; a name must hold at least one character
        // before the extension, so "a.jpg" passes.
        if (lower.size() > ending.size() && lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0)
            return true;
    }
    return false;
}

// The picture names of the folder in the order the camera takes them.
std::vector<std::string> PictureNames(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // Iteration stops at the first error, so a missing or unreadable folder gives an empty or
    // partial list rather than a failure.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (!it->is_regular_file(kind))
            continue;
        std::string name = it->path().filename().string();
        if (IsPictureName(name))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = LowerName(a);
        const std::string lb = LowerName(b);
        // Case is ignored first, with an exact compare as tie-break so the order is fixed: "A.jpg"
        // sorts before "a.jpg" because 'A' is below 'a'.
        return la != lb ? la < lb : a < b;
    });
    return names;
}

// A file of at most limit bytes; none when it cannot be read or is larger.
std::optional<std::string> ReadCameraFile(const fs::path& path, size_t limit)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    // The stream opened at its end, so tellg gives the size; an oversized file is refused before
    // any buffer is allocated.
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > limit)
        return std::nullopt;
    std::string bytes(static_cast<size_t>(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), size);
    // A short read, such as a file that shrank while being read, gives none.
    if (static_cast<std::streamoff>(in.gcount()) != size)
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<CameraControl::Format> CameraControl::FormatOf(std::string_view bytes)
{
    if (bytes.size() >= 3 && bytes.substr(0, 3) == std::string_view("\xFF\xD8\xFF", 3))
        return Format::Jpeg;
    if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8))
        return Format::Png;
    return std::nullopt;
}

Status CameraControl::QueuePicture(const std::string& hostFile)
{
    std::error_code error;
    if (!fs::is_regular_file(hostFile, error))
        return Error::FileNotFound;
    const std::optional<std::string> bytes = ReadCameraFile(hostFile, kMaxPictureBytes);
    if (!bytes)
        return fs::file_size(hostFile, error) > kMaxPictureBytes ? Error::InvalidParameter : Error::FileNotFound;
    if (bytes->empty())
        return Error::InvalidParameter;
    const std::optional<Format> format = FormatOf(*bytes);
    if (!format)
        return Error::InvalidData;
    const std::optional<fs::path> folder = PictureFolder();
    if (!folder)
        return Error::PathNotFound;
    fs::create_directories(*folder, error);
    // The next number after every numbered picture waiting.
    unsigned long next = 1;
    for (const std::string& name : PictureNames(*folder)) {
        const size_t digits = name.find('.');
        // Only names of one to nine leading digits ending at the first dot count: "000041.jpg" has
        // six digits and makes next 42, while "12a.jpg" is skipped.
        if (digits == 0 || digits > 9 || name.find_first_not_of("0123456789") != digits)
            continue;
        next = std::max(next, std::stoul(name.substr(0, digits)) + 1);
    }
    char name[32];
    // Six digits with zero padding: next 42 gives "000042.jpg" for a JPEG.
    std::snprintf(name, sizeof name, "%06lu%s", next, *format == Format::Jpeg ? ".jpg" : ".png");
    if (Status written = ReplaceFile(*folder / name, *bytes); !written.Ok())
        return written;
    // A failed wake is ignored; the picture is already written to the folder.
    auto control = SimulatorControl::ForCurrentTerminal();
    if (control.Ok())
        control.Value()->Wake();
    return {};
}

std::optional<CameraControl::Picture> CameraControl::TakeNextPicture()
{
    const std::optional<fs::path> folder = PictureFolder();
    if (!folder)
        return std::nullopt;
    std::error_code error;
    fs::create_directories(CameraRunFolder(), error);
    // A name of this process's own, so that takers in two processes never
    // claim into one file.
    const fs::path taken = CameraRunFolder() / ("taken-" + std::to_string(::getpid()));
    for (const std::string& name : PictureNames(*folder)) {
        // The rename claims the picture: a second taker finds nothing to rename.
        fs::rename(*folder / name, taken, error);
        if (error)
            continue;
        std::optional<std::string> bytes = ReadCameraFile(taken, kMaxPictureBytes);
        // The claimed file is removed whether or not it could be read, so an unreadable or
        // unrecognised file is dropped and the next name is tried.
        fs::remove(taken, error);
        if (!bytes)
            continue;
        if (const std::optional<Format> format = FormatOf(*bytes))
            return Picture{*format, std::move(*bytes)};
    }
    return std::nullopt;
}

size_t CameraControl::CountQueuedPictures()
{
    const std::optional<fs::path> folder = PictureFolder();
    return folder ? PictureNames(*folder).size() : 0;
}

Status CameraControl::PublishState(std::string_view text)
{
    std::error_code error;
    fs::create_directories(CameraRunFolder(), error);
    // The cut keeps the file within the limit ReadState applies, so what is published can be read
    // back.
    return ReplaceFile(CameraRunFolder() / "state", text.substr(0, kMaxStateBytes));
}

std::string CameraControl::ReadState()
{
    const std::optional<std::string> text = ReadCameraFile(CameraRunFolder() / "state", kMaxStateBytes);
    // A missing, unreadable or oversized state file reads as empty text.
    return text.value_or(std::string());
}

} // namespace Platform
