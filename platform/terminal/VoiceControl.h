// The simulated voice engine's share of the simulator: what a tester says to
// the terminal, and the state the engine publishes for testers to read.
//
// A tester speaks (`veksim say WORDS`): the words wait in the run folder
// ("voice/heard") until the engine hears them, and the change counter of the
// simulator control wakes the engine's listener. Words said before the
// engine heard the last ones replace them. The engine publishes a few text
// lines ("voice/state": whether it listens, how many prompts it spoke and
// the last one), which `veksim voice` prints.
//
// Files are replaced whole; queued words are claimed by renaming them, so
// they are heard exactly once. Any thread, any process of the terminal.
#pragma once

#include "platform/Result.h"

#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class VoiceControl {
public:
    static constexpr size_t kMaxWordsBytes = 255; // what one event of the engine holds
    static constexpr size_t kMaxStateBytes = 4096;

    // Queues words (Windows-1252) for the engine to hear. InvalidParameter
    // (87) for empty words, words beyond kMaxWordsBytes or holding a line
    // break.
    [[nodiscard]] static Status QueueWords(std::string_view words);
    // The queued words, taken from the queue; none when nothing is queued.
    [[nodiscard]] static std::optional<std::wstring> TakeQueuedWords();

    // The engine's state text (cut to kMaxStateBytes); empty before the
    // engine published any.
    [[nodiscard]] static Status PublishState(std::string_view text);
    [[nodiscard]] static std::string ReadState();
};

} // namespace Platform
