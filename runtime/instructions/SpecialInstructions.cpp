// Divisions: SFC; SLG; SRB.
#include "instructions/SpecialInstructions.h"

#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/TVekInterpreter.h"
#include "shell/PlatformFunctions.h"

#include "foundation/CVekLocalisator.h"
#include "foundation/IRuntimeLogger.h"
#include "foundation/TException.h"
#include "foundation/TFile.h"
#include "foundation/TFileDescription.h"
#include "foundation/TLogicalFiles.h"
#include "platform/CriticalSection.h"
#include "platform/File.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace {

void LogSpecialLine(IRuntimeLogger& logger, const char* tag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logger.LogV(tag, format, args);
    va_end(args);
}

} // namespace

// --- SFC -------------------------------------------------------------------------------------

int32_t TVekFctSpecialFileCommand::Execute()
{
    // Success is set up front; each failing step below sets an error instead, and the plain-copy
    // path reports success unless the copy throws.
    SetSuccess();
    // Only the "TR" sub-command exists; any other first argument, an empty one too, is
    // BadParam(1).
    if (GetArgBytes(1) != "TR")
        throw TXCeptInterpreterBadParam(1);
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    if (interpreter == nullptr)
        return 0;
    TLogicalFiles& logicalFiles = interpreter->GetLogicalFiles();
    const std::wstring sourceName = GetArgWideString(2, L"");
    // A missing target name makes the target the source itself, which is then translated in place
    // through the temporary file and the rename below.
    const std::wstring targetName = GetArgWideString(3, sourceName);
    const std::wstring source = logicalFiles.GetFullPath(sourceName, false);
    const std::wstring target = logicalFiles.GetFullPath(targetName, false);
    const std::wstring messageFile = logicalFiles.GetFullPath(GetArgWideString(4, kDefaultMessageFile), false);
    // Done before anything is written, so that the target's logical-file entry does not go on
    // using a file it held open on the old content.
    ReleaseKeptFile(targetName);

    CVekLocalisator messages(messageFile, false);
    // Without a message file nothing is translated: the source is copied when it is another file
    // than the target, and variables 96 and 97 get "?" as there are no counts.
    if (!messages.HasFile()) {
        if (source != target) {
            try {
                TFile::Copy(source, target);
            } catch (const TXCeptFile&) {
                SetError("Error copying file");
            }
        }
        SetVarText(96, "?");
        SetVarText(97, "?");
        return 0;
    }

    // The target is only ever replaced whole, also when it is another file
    // than the source: a failure leaves it as it was.
    const std::wstring temporary = target + kTemporarySuffix;
    int32_t found = 0;
    int32_t replaced = 0;
    try {
        // Both files are local to this block, so they are gone before the rename below touches the
        // temporary file.
        TFile input(source, 0);
        TFile output(temporary, 2);
        Translate(input, output, messages, found, replaced);
    } catch (const TXCeptFile&) {
        SetError("File error");
        try {
            // The partial temporary file is removed; a failure to remove it is ignored, and the
            // error already set stays.
            TFile::Remove(temporary);
        } catch (const TXCeptFile&) {
        }
        return 0;
    }
    try {
        TFile::Rename(temporary, target);
    } catch (const TXCeptFile&) {
        SetError("Error renaming temporary file");
    }
    // The counts are set even when the rename failed.
    SetVarInt(96, found);
    SetVarInt(97, replaced);
    return 0;
}

void TVekFctSpecialFileCommand::Translate(TFile& source, TFile& output, CVekLocalisator& messages,
    int32_t& found, int32_t& replaced)
{
    std::vector<char> text;                 // held-back bytes, then the block read after them
    // Starts at 1024 bytes and doubles only when Substitute's result does not fit; it keeps its
    // grown size for later blocks.
    std::vector<char> translated(1024);
    char block[kBlockBytes];
    for (;;) {
        const uint32_t read = source.Read(block, kBlockBytes);
        text.insert(text.end(), block, block + read);
        if (text.empty())
            return;
        size_t passed = text.size();
        // At end of file (read is 0) nothing is held back: all that is left passes in this round.
        if (read != 0) {
            // A placeholder that starts in the last bytes may go on in the
            // next block: from its "@" on, the bytes wait for that block.
            const size_t windowStart = text.size() > kHeldBackBytes ? text.size() - kHeldBackBytes : 0;
            const auto at = std::find(text.begin() + static_cast<std::ptrdiff_t>(windowStart), text.end(), '@');
            // Example: 512 bytes with nothing held back give a window of 480..511; an "@" at 500
            // makes passed 500, and bytes 500..511 lead the next block, so text never exceeds 32
            // plus 512 bytes. With no "@" in the window the whole text passes.
            passed = static_cast<size_t>(at - text.begin());
        }
        // passed is 0 when the text is short and begins with "@"; then nothing is written and the
        // next read adds to it.
        if (passed != 0) {
            int32_t length = -1;
            int32_t blockFound = 0;
            int32_t blockReplaced = 0;
            for (;;) {
                length = messages.Substitute(text.data(), static_cast<uint32_t>(passed), translated.data(),
                    static_cast<int32_t>(translated.size()), &blockFound, &blockReplaced);
                // A negative length is taken as a result too big for the buffer; the same bytes
                // are tried again in a buffer twice as large.
                if (length >= 0)
                    break;
                // Messages are lines of a file: a result past any sane size
                // means the message file is not one.
                if (translated.size() >= kMaxTranslatedBytes)
                    throw TXCeptFile(TXCeptFile::kOther);
                translated.resize(translated.size() * 2);
            }
            found += blockFound;
            replaced += blockReplaced;
            output.Write(translated.data(), static_cast<uint32_t>(length));
        }
        // Only the bytes just translated are dropped; the held-back tail stays in front of the
        // next read.
        text.erase(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(passed));
        if (read == 0 && text.empty())
            return;
    }
}

void TVekFctSpecialFileCommand::ReleaseKeptFile(const std::wstring& name)
{
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    if (interpreter == nullptr)
        return;
    TFileDescription* entry = interpreter->GetLogicalFiles().Find(name, false);
    if (entry == nullptr)
        return;
    // The entry is changed only under its lock; its kept file, if any, is taken out and aborted,
    // and record, position and count are reset so the next use starts from the beginning.
    Platform::CriticalSectionGuard guard(entry->GetLock());
    if (std::unique_ptr<Platform::File> kept = entry->TakeKeptFile())
        kept->Abort();
    entry->SetCurrentRecord(0);
    entry->SetCurrentPosition(0);
    entry->SetCountKnown(false);
}

// --- SLG -------------------------------------------------------------------------------------

int32_t TVekFctSpecialLog::Execute()
{
    const std::wstring text = GetArgWideString(1, L"");
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    if (text.empty() || interpreter == nullptr)
        return 0;
    // Nothing is logged when the host has no logger, nor, above, for an empty text or without a
    // running interpreter.
    if (IRuntimeLogger* logger = interpreter->GetHost().GetLogger())
        LogSpecialLine(*logger, "LOG", "%S", text.c_str());
    return 0;
}

// --- SRB -------------------------------------------------------------------------------------

int32_t TVekFctSpecialReboot::Execute()
{
    bool clean = false;
    // A missing letter counts as "S"; "S" and "W" ask for a reboot that is not clean, "C" and "H"
    // for a clean one, and any other letter is BadParam(1).
    switch (GetArgLetterOr(1, 'S')) {
    case 'S': case 'W': clean = false; break;
    case 'C': case 'H': clean = true; break;
    default: throw TXCeptInterpreterBadParam(1);
    }
    // The terminal does not come back from a reboot: once the request is
    // taken (the runtime ends), the script fetches no further line.
    if (RebootTerminal(clean)) {
        if (TVekInterpreter* interpreter = TVekInterpreter::GetRunning())
            interpreter->SetReadyToFetch(false);
    }
    return 0;
}
