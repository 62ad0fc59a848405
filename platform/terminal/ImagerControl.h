// The simulated imager's share of the simulator: the picture it is shown
// next, and the state its scanner library reports for testers to read.
//
// The imager sees the pictures of the terminal root's folder "\Imager"
// (kPictureFolder). A tester shows it one (`veksim imager take NAME`): the
// name waits in the run folder ("imager/queued") until the imager's library
// reads a picture, and the change counter of the simulator control wakes the
// library's watcher. The library publishes its state as a few text lines
// ("imager/state"), which `veksim imager status` prints.
//
// Files are replaced whole; a queued name is claimed by renaming it, so one
// read takes it exactly once. Any thread, any process of the terminal.
#pragma once

#include "platform/Result.h"

#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class ImagerControl {
public:
    static constexpr wchar_t kPictureFolder[] = L"\\Imager";
    static constexpr size_t kMaxNameBytes = 255;
    static constexpr size_t kMaxStateBytes = 4096;

    // Queues the picture NAME of the folder (a file name, no folders), for
    // the next read; a picture queued before and not taken is replaced.
    // InvalidParameter (87) for an empty name, one with a folder part or
    // beyond kMaxNameBytes; FileNotFound (2) when the folder has no such file.
    [[nodiscard]] static Status QueuePicture(std::string_view name);
    // The terminal path of the queued picture, taken from the queue; none
    // when nothing is queued.
    [[nodiscard]] static std::optional<std::wstring> TakeQueuedPicture();
    [[nodiscard]] static bool HasQueuedPicture();

    // The library's state text (cut to kMaxStateBytes); empty before the
    // library published any.
    [[nodiscard]] static Status PublishState(std::string_view text);
    [[nodiscard]] static std::string ReadState();
};

} // namespace Platform
