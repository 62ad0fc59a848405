/*
 * Keeps the voice engine's files in the run folder's "voice" folder. QueueWords writes "heard" and
 * wakes the simulator, and TakeQueuedWords claims and deletes it. PublishState and ReadState write
 * and read "state".
 */
#include "platform/terminal/VoiceControl.h"

#include "platform/ReplaceFile.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"
#include "platform/terminal/SimulatorControl.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace Platform {

namespace {

std::filesystem::path VoiceFolder()
{
    return GetRunFolder() / "voice";
}

// At most limit bytes of a small file; empty when it cannot be read.
std::string ReadVoiceFile(const std::filesystem::path& path, size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    // Reads into a buffer of limit bytes, then shrinks it to gcount. A missing file therefore
    // gives an empty string, and a longer file is cut to limit.
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

} // namespace

Status VoiceControl::QueueWords(std::string_view words)
{
    if (words.empty() || words.size() > kMaxWordsBytes || words.find_first_of("\r\n") != std::string_view::npos)
        return Error::InvalidParameter;
    std::error_code error;
    // A failure to create the folder is not checked here; the status of the write is what gets
    // returned.
    std::filesystem::create_directories(VoiceFolder(), error);
    if (Status written = ReplaceFile(VoiceFolder() / "heard", words); !written.Ok())
        return written;
    // Waking is best effort: without a simulator control, the words still stay queued.
    auto control = SimulatorControl::ForCurrentTerminal();
    if (control.Ok())
        control.Value()->Wake();
    return {};
}

std::optional<std::wstring> VoiceControl::TakeQueuedWords()
{
    // The rename claims the words: a second listener finds nothing to rename.
    const std::filesystem::path queued = VoiceFolder() / "heard";
    const std::filesystem::path taken = VoiceFolder() / "taken";
    std::error_code error;
    std::filesystem::rename(queued, taken, error);
    if (error)
        return std::nullopt;
    const std::string words = ReadVoiceFile(taken, kMaxWordsBytes);
    // The taken file is removed whatever was read; an empty file yields no words.
    std::filesystem::remove(taken, error);
    if (words.empty())
        return std::nullopt;
    // The bytes are converted from the ANSI code page to wide text.
    return AnsiToWide(words);
}

Status VoiceControl::PublishState(std::string_view text)
{
    std::error_code error;
    std::filesystem::create_directories(VoiceFolder(), error);
    return ReplaceFile(VoiceFolder() / "state", text.substr(0, kMaxStateBytes));
}

std::string VoiceControl::ReadState()
{
    return ReadVoiceFile(VoiceFolder() / "state", kMaxStateBytes);
}

} // namespace Platform
