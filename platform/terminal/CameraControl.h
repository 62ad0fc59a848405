// The simulated camera's share of the simulator: the pictures it takes next,
// and the state its library publishes for testers to read.
//
// The camera takes the pictures of the terminal root's folder "\Camera"
// (kPictureFolder), one a snap, in the order of their names (letter case
// ignored); a picture taken leaves the folder. Only JPEG and PNG files count
// (names ending in ".jpg", ".jpeg" or ".png", not beginning with a dot). A
// tester gives it one (`veksim camera FILE`): the file is checked and copied
// there under the next number ("000001.jpg", ...), so it comes after every
// picture given before, and the change counter of the simulator control
// wakes the library's watcher. The library publishes its state as a few
// text lines (run folder "camera/state"), which `veksim camera` prints.
//
// A picture is claimed by renaming it into the run folder, so one snap takes
// it exactly once. Files are replaced whole. Any thread, any process of the
// terminal.
#pragma once

#include "platform/Result.h"

#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class CameraControl {
public:
    static constexpr wchar_t kPictureFolder[] = L"\\Camera";
    static constexpr size_t kMaxPictureBytes = 32u << 20; // what one picture may weigh
    static constexpr size_t kMaxStateBytes = 4096;

    enum class Format { Jpeg, Png };
    struct Picture {
        Format PictureFormat = Format::Jpeg;
        std::string Bytes;
    };

    // The format the bytes begin with; none for anything but JPEG and PNG.
    [[nodiscard]] static std::optional<Format> FormatOf(std::string_view bytes);

    // Copies a host file into the folder as the next picture. FileNotFound
    // (2) when it cannot be read, InvalidData (13) when it is no JPEG or PNG
    // file, InvalidParameter (87) when empty or beyond kMaxPictureBytes.
    [[nodiscard]] static Status QueuePicture(const std::string& hostFile);
    // The next picture of the folder, taken from it; none when the folder
    // holds none. A file that is no picture is dropped on the way.
    [[nodiscard]] static std::optional<Picture> TakeNextPicture();
    // How many pictures wait in the folder.
    [[nodiscard]] static size_t CountQueuedPictures();

    // The library's state text (cut to kMaxStateBytes); empty before the
    // library published any.
    [[nodiscard]] static Status PublishState(std::string_view text);
    [[nodiscard]] static std::string ReadState();
};

} // namespace Platform
