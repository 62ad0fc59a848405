// The file work of the host command set: files received from the host ("TF",
// "TM") and sent to it ("TF", "TM", "FR"), in the packet layouts of each
// framing, and the file management commands ("FA", "FC", "FD", "FN", "RZ").
//
// Names in requests are logical names: their full paths come from the
// logical-file table and the path aliases, so every file a host names stays
// inside the terminal root. A name that would become a file's name is
// refused ("Invalid File name") when it holds a control byte: a line end or
// an escape sequence never becomes part of a name on the disk. A received
// file is written to "VEKNET.TMP" in its target's folder (the folder the
// target lands in, whichever separators and ".." the name uses) and replaces
// the target in one step only when the closing packet has checked out: a
// broken transfer leaves the old target whole (and the temporary on disk,
// truncated by the next receive there). A target that the terminal root
// refuses (a link out of it, the run folder) is answered "Access Denied"
// before anything is written.
//
// Over an FTP link the same requests move whole files with the FTP client:
// a fetched file goes to "VEKNET.TMP" in the target's folder as well, and
// takes the target's place in one step only when the server confirmed the
// whole transfer; a failed one leaves the target as it was and removes the
// temporary.
//
// Every file error is answered here ("RJ" with a reason); none reaches the
// communication thread's command loop.
#include "comms/TCommThread.h"

#include "comms/FtpClient.h"
#include "comms/TDeviceSockFTP.h"

#include "foundation/FileUtilities.h"
#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "foundation/TFile.h"
#include "foundation/TLogicalFiles.h"
#include "platform/FileSystem.h"
#include "platform/ReplaceFile.h"
#include "platform/TerminalPath.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kTemporaryName = L"VEKNET.TMP";
// The longest file name a request may carry.
constexpr size_t kMaxNameLength = 259;
constexpr const char* kBadTrame = "Bad Command Trame";
constexpr const char* kInvalidName = "Invalid File name";

// The next field of rest (up to "|" or the end); the "|" is consumed.
std::string_view NextField(std::string_view& rest)
{
    const size_t bar = rest.find('|');
    const std::string_view field = rest.substr(0, bar);
    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    return field;
}

std::wstring FolderOf(std::wstring_view path)
{
    const size_t slash = path.rfind(L'\\');
    return std::wstring(slash == std::wstring_view::npos ? std::wstring_view() : path.substr(0, slash + 1));
}

// False for a name with a control byte, which would become part of a file's
// name on the disk.
bool IsPrintableName(std::string_view name)
{
    return std::none_of(name.begin(), name.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// An absolute terminal path with backslashes only, without "." and with ".."
// taken back (never above the root), as the file system reads it: its folder
// part is the folder the file lands in.
std::wstring PlainPath(std::wstring_view path)
{
    std::vector<std::wstring_view> components;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find_first_of(L"\\/", start), path.size());
        const std::wstring_view component = path.substr(start, end - start);
        start = end + 1;
        if (component == L"..") {
            if (!components.empty())
                components.pop_back();
        } else if (!component.empty() && component != L".") {
            components.push_back(component);
        }
    }
    std::wstring plain;
    for (std::wstring_view component : components) {
        plain += L'\\';
        plain += component;
    }
    return plain.empty() ? std::wstring(L"\\") : plain;
}

// A field as a number; false for text ParseInteger refuses.
bool ReadNumber(std::string_view text, int64_t& value)
{
    try {
        value = ParseInteger64(text);
        return true;
    } catch (const TException&) {
        return false;
    }
}

char NextPacketCharacter(char c)
{
    return c == '9' ? '0' : static_cast<char>(c + 1);
}

// Writes what follows the position of file to out.
void CopyRest(TFile& file, Platform::File& out)
{
    std::vector<uint8_t> block(64 * 1024);
    for (;;) {
        const uint32_t got = file.Read(block.data(), static_cast<uint32_t>(block.size()));
        if (got == 0)
            return;
        if (const Platform::Status written = out.Write(block.data(), got); !written)
            throw TXCeptFile::FromPlatformError(written.GetError());
    }
}

// The reply text of a file error in a transfer.
const char* TransferErrorText(const TXCeptFile& error)
{
    return error.GetCode() == TXCeptFile::kAccessDenied ? "Access Denied" : "File Error";
}

} // namespace

// --- Shared steps ---------------------------------------------------------------

std::wstring TCommThread::FullPathOf(std::string_view name)
{
    return TFile::MakeAbsolutePath(m_files.GetFullPath(Platform::AnsiToWide(name), true));
}

void TCommThread::ForgetPosition(std::string_view name)
{
    TFileDescription* entry = m_files.Find(Platform::AnsiToWide(name), true);
    if (entry == nullptr)
        return;
    Platform::CriticalSectionGuard guard(entry->GetLock());
    entry->SetCurrentRecord(0);
    entry->SetCurrentPosition(0);
    entry->SetCountKnown(false);
}

int64_t TCommThread::GetDiskFreeBytes(std::wstring_view folder)
{
    Platform::Result<std::filesystem::path> host = Platform::ToHostPath(folder);
    if (!host)
        return -1;
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(host.Value(), error);
    if (error)
        return -1;
    return static_cast<int64_t>(space.available);
}

void TCommThread::UnloadProgramFile(std::wstring_view path)
{
    if (m_hooks.UnloadProgram)
        m_hooks.UnloadProgram(path);
}

// --- Receiving ------------------------------------------------------------------

// One received file: the temporary beside the target, and the commit.
class TCommThread::TReceivedFile {
public:
    // lowerCase: the target's full path is taken in lower case.
    TReceivedFile(TCommThread& thread, std::string_view name, bool lowerCase)
        : m_thread(thread)
        , m_name(name)
    {
        m_target = PlainPath(thread.FullPathOf(name));
        if (lowerCase)
            m_target = Platform::ToLower(m_target);
        m_folder = FolderOf(m_target);
    }

    // The reply text that refuses the target, or null: "Access Denied" for a
    // path the terminal root refuses (error 5), the text of a bad name for
    // one it cannot take.
    [[nodiscard]] const char* GetRefusal() const
    {
        const Platform::Result<std::filesystem::path> host = Platform::ToHostPath(m_target);
        if (host)
            return nullptr;
        return host.GetError() == Platform::Error::AccessDenied ? "Access Denied" : kInvalidName;
    }

    [[nodiscard]] const std::wstring& GetTarget() const { return m_target; }
    [[nodiscard]] const std::wstring& GetFolder() const { return m_folder; }
    [[nodiscard]] uint32_t GetCount() const { return m_count; }

    // Makes the target's folder when missing and opens the temporary, empty.
    void Open()
    {
        if (!m_folder.empty())
            (void)CreateDirectoryPath(m_folder);
        m_file = std::make_unique<TFile>(m_folder + kTemporaryName, 2);
    }
    void Write(std::string_view bytes)
    {
        if (!bytes.empty())
            m_file->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        m_count += static_cast<uint32_t>(bytes.size());
    }
    [[nodiscard]] uint32_t GetLength() { return m_file->GetLength(); }
    void Close() { m_file.reset(); }

    // Replaces the target by the temporary in one step (the old target
    // stays whole until then), unloads a replaced program (isProgram: the
    // target names one, up to its first ".vek") with its ".ptr" companion,
    // and resets the logical file's position.
    void Commit(bool isProgram)
    {
        Close();
        const std::wstring temporary = m_folder + kTemporaryName;
        if (isProgram) {
            const std::wstring program = m_target.substr(0, m_target.find(L".vek"));
            m_thread.UnloadProgramFile(program);
            const std::wstring companion = program + L".ptr";
            if (TFile::Exists(companion))
                TFile::Remove(companion);
        }
        TFile::Copy(temporary, m_target);
        TFile::Remove(temporary);
        m_thread.ForgetPosition(m_name);
        m_thread.SetLinkStatus(0, L"");
    }

private:
    TCommThread& m_thread;
    std::string m_name;
    std::wstring m_target;
    std::wstring m_folder;
    std::unique_ptr<TFile> m_file;
    uint32_t m_count = 0;
};

void TCommThread::ReceiveFile(TCommFrame& frame)
{
    SetStage("ReceiveFile");
    if (m_protocol && (m_protocol->GetVersion() == 13 || m_protocol->GetVersion() == 14)) {
        ReceiveNumberedFile(frame);
        return;
    }
    const std::string_view data = frame.GetData();
    if (data.empty() || data[0] != '#') {
        Reply("RJ");
        return;
    }
    const char type = data.size() > 1 ? data[1] : 0;
    if (type != 'S' && type != 'F') {
        Reply("RJ", "Bad Sequence Number");
        return;
    }
    std::string_view rest = data.size() > 3 ? data.substr(3) : std::string_view();
    const size_t bar = rest.find('|');
    int64_t size = 0;
    if (bar == std::string_view::npos || !ReadNumber(rest.substr(0, bar), size)) {
        Reply("RJ", kInvalidName);
        return;
    }
    rest.remove_prefix(bar + 1);
    const std::string name(NextField(rest));
    if (name.empty() || name.size() > kMaxNameLength || !IsPrintableName(name)) {
        Reply("RJ", kInvalidName);
        return;
    }
    const std::wstring wideName = Platform::AnsiToWide(name);
    const std::string firstData(rest);

    std::unique_ptr<TReceivedFile> file;
    try {
        file = std::make_unique<TReceivedFile>(*this, name, true);
        if (const char* refusal = file->GetRefusal()) {
            Reply("RJ", refusal);
            return;
        }
        if (!file->GetFolder().empty())
            (void)CreateDirectoryPath(file->GetFolder());
        // Enough room: 4 GiB or more, or strictly more than the size.
        const int64_t free = GetDiskFreeBytes(file->GetFolder().empty() ? L"\\" : file->GetFolder());
        if (free < 0 || (free < (int64_t(1) << 32) && static_cast<uint32_t>(free) <= static_cast<uint32_t>(size))) {
            char text[64];
            std::snprintf(text, sizeof text, "Not enough disk space (%ld)",
                static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(free))));
            Reply("RJ", text);
            return;
        }
        file->Open();
        file->Write(firstData);
        SetLinkStatus(4, wideName, file->GetCount(), static_cast<uint32_t>(size));
        if (type == 'F') {
            char previous = 'F';
            for (;;) {
                Reply("AK");
                if (ReceiveFrame(frame) != kFrameGood) {
                    file->Close();
                    SetLinkStatus(0, L"");
                    Reply("RJ");
                    return;
                }
                const std::string_view packet = frame.GetData();
                const char c = packet.size() > 1 ? packet[1] : 0;
                if (c == 'L') {
                    std::string_view fields = packet.size() > 3 ? packet.substr(3) : std::string_view();
                    int64_t closingSize = -1;
                    const std::string_view sizeField = NextField(fields);
                    if (!ReadNumber(sizeField, closingSize) || closingSize != file->GetLength()) {
                        file->Close();
                        SetLinkStatus(0, L"");
                        Reply("RJ", "Bad file size");
                        return;
                    }
                    const std::string_view closingName = NextField(fields);
                    if (Platform::AnsiToLower(closingName) != Platform::AnsiToLower(name)) {
                        file->Close();
                        SetLinkStatus(0, L"");
                        Reply("RJ", "Bad file name");
                        return;
                    }
                    break;
                }
                if (!(c == previous + 1 || (c == '0' && previous == 'F'))) {
                    file->Close();
                    SetLinkStatus(0, L"");
                    Reply("RJ", "Bad packet number");
                    return;
                }
                file->Write(packet.size() > 3 ? packet.substr(3) : std::string_view());
                previous = c == '9' ? '/' : c;
                SetLinkStatus(4, wideName, file->GetCount());
            }
        }
        file->Commit(file->GetTarget().find(L".vek") != std::wstring::npos);
    } catch (const TXCeptFile& error) {
        if (file)
            file->Close();
        SetLinkStatus(0, L"");
        Reply("RJ", TransferErrorText(error));
        return;
    }
    Reply("AK");
}

void TCommThread::ReceiveNumberedFile(TCommFrame& frame)
{
    const bool wide = m_protocol->GetVersion() == 14;
    const int64_t endMarker = wide ? 9999 : 999;
    std::unique_ptr<TReceivedFile> file;
    int64_t last = 0;
    try {
        for (;;) {
            std::string_view rest = frame.GetData();
            // A packet is the name, "|", its number, "|", its text: without
            // its number it ends the transfer.
            const bool numbered = rest.find('|') != std::string_view::npos;
            const std::string name(NextField(rest));
            int64_t number = 0;
            if (!numbered || name.empty() || name.size() > kMaxNameLength || !ReadNumber(NextField(rest), number)) {
                if (file)
                    file->Close();
                Reply("RJ", "Invalid sequence");
                return;
            }
            if (!file) {
                if (!IsPrintableName(name)) {
                    Reply("RJ", kInvalidName);
                    return;
                }
                file = std::make_unique<TReceivedFile>(*this, name, true);
                if (const char* refusal = file->GetRefusal()) {
                    Reply("RJ", refusal);
                    return;
                }
                file->Open();
            }
            if (number == endMarker) {
                int64_t count = -1;
                if (!ReadNumber(rest, count) || count != last) {
                    file->Close();
                    Reply("RJ", "Invalid sequence");
                    return;
                }
                const std::wstring lower = Platform::ToLower(file->GetTarget());
                file->Commit(lower.size() >= 4 && lower.ends_with(L".vek"));
                Reply("AK");
                return;
            }
            // "|" followed by "#" is a line end.
            std::string text;
            text.reserve(rest.size());
            for (size_t i = 0; i < rest.size(); ++i) {
                if (rest[i] == '|' && i + 1 < rest.size() && rest[i + 1] == '#') {
                    text += "\r\n";
                    ++i;
                } else {
                    text += rest[i];
                }
            }
            last = number;
            file->Write(text);
            Reply("AK");
            if (ReceiveFrame(frame) != kFrameGood) {
                file->Close();
                SetLinkStatus(0, L"");
                Reply("RJ");
                return;
            }
        }
    } catch (const TXCeptFile& error) {
        if (file)
            file->Close();
        SetLinkStatus(0, L"");
        Reply("RJ", TransferErrorText(error));
    }
}

void TCommThread::ReceiveFileRF(TCommFrame& frame)
{
    SetStage("ReceiveFileRF");
    const std::string_view data = frame.GetData();
    const char type = data.empty() ? 0 : data[0];
    if (type != 'S' && type != 'F') {
        Reply("RJ", "Bad Sequence Number");
        return;
    }
    std::string_view rest = data.size() > 2 ? data.substr(2) : std::string_view();
    const std::string name(NextField(rest));
    if (name.empty() || name.size() > kMaxNameLength || !IsPrintableName(name)) {
        Reply("RJ", kInvalidName);
        return;
    }
    const std::wstring wideName = Platform::AnsiToWide(name);
    const std::string firstData(rest);
    std::unique_ptr<TReceivedFile> file;
    try {
        file = std::make_unique<TReceivedFile>(*this, name, false);
        if (const char* refusal = file->GetRefusal()) {
            Reply("RJ", refusal);
            return;
        }
        file->Open();
        file->Write(firstData);
        SetLinkStatus(4, wideName, file->GetCount());
        if (type == 'F') {
            char previous = 'F';
            for (;;) {
                Reply("AK");
                if (ReceiveFrame(frame) != kFrameGood) {
                    file->Close();
                    SetLinkStatus(0, L"");
                    Reply("RJ");
                    return;
                }
                const std::string_view packet = frame.GetData();
                const char c = packet.empty() ? 0 : packet[0];
                if (!(c == previous + 1 || (c == '0' && previous == 'F') || c == 'L')) {
                    file->Close();
                    SetLinkStatus(0, L"");
                    Reply("RJ", "Bad packet number");
                    return;
                }
                file->Write(packet.size() > 2 ? packet.substr(2) : std::string_view());
                previous = c == '9' ? '/' : c;
                SetLinkStatus(4, wideName, file->GetCount());
                if (c == 'L')
                    break;
            }
        }
        // Only a lower-case program extension names a program here.
        file->Commit(file->GetTarget().find(L".vek") != std::wstring::npos);
    } catch (const TXCeptFile& error) {
        if (file)
            file->Close();
        SetLinkStatus(0, L"");
        Reply("RJ", TransferErrorText(error));
        return;
    }
    Reply("AK");
}

// --- Sending --------------------------------------------------------------------

uint32_t TCommThread::GetFramePacketSize() const
{
    const uint32_t size = m_protocol ? m_protocol->GetPacketSize() : 0;
    return std::min(size == 0 ? TCommFrame::kMaxDataLength : size, TCommFrame::kMaxDataLength);
}

int32_t TCommThread::SendFile(TCommFrame& frame)
{
    SetStage("SendFile");
    if (m_protocol && (m_protocol->GetVersion() == 13 || m_protocol->GetVersion() == 14))
        return SendNumberedFile(frame);
    return SendHashFile(frame, false);
}

int32_t TCommThread::SendFileRF(TCommFrame& frame)
{
    SetStage("SendFileRF");
    return SendHashFile(frame, true);
}

int32_t TCommThread::SendHashFile(TCommFrame& frame, bool radio)
{
    std::string_view rest = frame.GetData();
    const size_t bar = rest.find('|');
    if (bar == std::string_view::npos)
        return kFrameNoSeparator;
    const std::string local(rest.substr(0, bar));
    const std::string remote(rest.substr(bar + 1, kMaxNameLength));
    const std::wstring path = FullPathOf(local);
    const std::wstring wideLocal = Platform::AnsiToWide(local);
    const bool exists = TFile::Exists(path);
    const uint32_t size = exists ? TFile::GetFileSize(path) : 0;
    const uint32_t packet = GetFramePacketSize();

    char header[512];
    int headerLength = std::snprintf(header, sizeof header, radio ? "%c|%ld|%s|" : "#%c|%ld|%s|", 'F',
        static_cast<long>(size), remote.c_str());
    headerLength = std::min<int>(headerLength, static_cast<int>(sizeof header) - 1);
    if (static_cast<uint32_t>(headerLength) >= packet)
        return kFrameRejected;
    const uint32_t room = packet - static_cast<uint32_t>(headerLength);
    if (room >= size)
        header[radio ? 0 : 1] = 'S';
    std::memcpy(frame.Data, header, static_cast<size_t>(headerLength));
    uint32_t sent = 0;
    std::unique_ptr<TFile> file;
    bool whole = room >= size;
    try {
        if (size != 0) {
            file = std::make_unique<TFile>(path, 0);
            sent = file->Read(frame.Data + headerLength, std::min(room, size));
        }
    } catch (const TXCeptFile& error) {
        if (error.GetCode() != TXCeptFile::kNotFound && error.GetCode() != TXCeptFile::kAccessDenied)
            throw;
        // What was read goes out as the whole file.
        file.reset();
        header[radio ? 0 : 1] = 'S';
        frame.Data[radio ? 0 : 1] = 'S';
        whole = true;
    }
    frame.Length = static_cast<uint32_t>(headerLength) + sent;
    SetLinkStatus(3, wideLocal, sent, size);
    if (whole) {
        file.reset();
        const int32_t outcome = SendFrame(frame);
        SetLinkStatus(0, L"");
        return outcome;
    }
    int32_t outcome = SendFrame(frame);
    if (outcome != kFrameGood) {
        SetLinkStatus(0, L"");
        return outcome;
    }
    if (radio) {
        // Packets "1" to "9" round while more than a packet's room is left;
        // the closing packet "L" carries the rest.
        char c = '1';
        const uint32_t body = packet - 2;
        while (size - sent > body) {
            frame.Data[0] = c;
            frame.Data[1] = '|';
            const uint32_t count = file->Read(frame.Data + 2, body);
            sent += count;
            frame.Length = 2 + count;
            SetLinkStatus(3, wideLocal, sent);
            outcome = SendFrame(frame);
            if (outcome != kFrameGood || count == 0)
                break;
            c = c == '9' ? '1' : static_cast<char>(c + 1);
        }
        if (outcome == kFrameGood) {
            frame.Data[0] = 'L';
            frame.Data[1] = '|';
            const uint32_t count = file->Read(frame.Data + 2, std::min(size - sent, body));
            sent += count;
            frame.Length = 2 + count;
            outcome = SendFrame(frame);
        }
        file.reset();
        SetLinkStatus(0, L"");
        return outcome;
    }
    char c = '0';
    const uint32_t body = packet - 3;
    while (sent < size) {
        if (AbortRequested()) {
            outcome = kFrameAborted;
            break;
        }
        frame.Data[0] = '#';
        frame.Data[1] = c;
        frame.Data[2] = '|';
        const uint32_t count = file->Read(frame.Data + 3, std::min(body, size - sent));
        if (count == 0)
            break; // the file got shorter meanwhile
        sent += count;
        frame.Length = 3 + count;
        SetLinkStatus(3, wideLocal, sent);
        outcome = SendFrame(frame);
        if (outcome != kFrameGood)
            break;
        c = NextPacketCharacter(c);
    }
    file.reset();
    SetLinkStatus(0, L"");
    if (outcome != kFrameGood)
        return outcome;
    char closing[512];
    const int closingLength
        = std::snprintf(closing, sizeof closing, "#L|%ld|%s|", static_cast<long>(sent), remote.c_str());
    frame.SetData(std::string_view(closing, std::min<size_t>(static_cast<size_t>(closingLength), sizeof closing - 1)));
    return SendFrame(frame);
}

int32_t TCommThread::SendNumberedFile(TCommFrame& frame)
{
    std::string_view rest = frame.GetData();
    const size_t bar = rest.find('|');
    if (bar == std::string_view::npos)
        return kFrameNoSeparator;
    const std::string local(rest.substr(0, bar));
    const std::string remote(rest.substr(bar + 1, kMaxNameLength));
    const bool wide = m_protocol->GetVersion() == 14;
    const int width = wide ? 4 : 3;
    const int endMarker = wide ? 9999 : 999;
    const std::wstring path = FullPathOf(local);
    const std::wstring wideLocal = Platform::AnsiToWide(local);
    const uint32_t size = TFile::Exists(path) ? TFile::GetFileSize(path) : 0;
    const uint32_t packet = GetFramePacketSize();

    // Whole records with their line ends per frame for a fixed layout.
    constexpr uint32_t kBlockBuffer = 1024;
    uint32_t block = kBlockBuffer;
    if (TFileDescription* entry = m_files.Find(Platform::AnsiToWide(local), false)) {
        const uint32_t record = entry->GetRecordLength();
        const int64_t free = static_cast<int64_t>(packet) - static_cast<int64_t>(remote.size()) - width - 2;
        if (entry->IsFixedLayout() && record != 0 && free > 0) {
            const uint32_t whole = (record + 2) * (static_cast<uint32_t>(free) / (record + 2));
            if (whole != 0)
                block = std::min(whole, kBlockBuffer);
        }
    }

    int number = 0;
    uint32_t sent = 0;
    int32_t outcome = kFrameGood;
    std::string data;
    auto startFrame = [&] {
        char head[320];
        const int length = std::snprintf(head, sizeof head, "%s|%0*d|", remote.c_str(), width, ++number);
        data.assign(head, static_cast<size_t>(std::min<int>(length, static_cast<int>(sizeof head) - 1)));
    };
    auto sendData = [&] {
        SetLinkStatus(3, wideLocal, sent, size);
        frame.SetData(std::string_view(data).substr(0, TCommFrame::kMaxDataLength));
        return SendFrame(frame);
    };
    if (size != 0) {
        try {
            TFile file(path, 0);
            char buffer[kBlockBuffer];
            startFrame();
            while (sent < size && outcome == kFrameGood) {
                const uint32_t count = file.Read(buffer, std::min(block, size - sent));
                if (count == 0)
                    break;
                sent += count;
                for (uint32_t i = 0; i < count && outcome == kFrameGood; ++i) {
                    data += buffer[i] == '\n' ? '#' : buffer[i] == '\r' ? '|' : buffer[i];
                    if (data.size() >= packet) {
                        outcome = sendData();
                        startFrame();
                    }
                }
                if (outcome == kFrameGood) {
                    outcome = sendData();
                    if (sent < size)
                        startFrame();
                }
            }
        } catch (const TXCeptFile& error) {
            if (error.GetCode() != TXCeptFile::kNotFound && error.GetCode() != TXCeptFile::kAccessDenied)
                throw;
            // Goes on with its closing packet.
        }
        if (outcome != kFrameGood) {
            SetLinkStatus(0, L"");
            return outcome;
        }
    }
    char closing[320];
    const int length = std::snprintf(closing, sizeof closing, "%s|%d|%0*d", remote.c_str(), endMarker, width, number);
    SetLinkStatus(0, L"");
    frame.SetData(std::string_view(closing, static_cast<size_t>(std::min<int>(length, sizeof closing - 1))));
    return SendFrame(frame);
}

int32_t TCommThread::RequestFile(TCommFrame& frame)
{
    SetStage("RequestFile");
    const int32_t sent = SendFrame(frame);
    if (sent != kFrameGood)
        return sent;
    const int32_t received = ReceiveFrame(frame);
    if (received != kFrameGood)
        return received;
    ReceiveFile(frame);
    return kFrameGood;
}

// --- File management --------------------------------------------------------------

void TCommThread::AppendOrCopyFile(TCommFrame& frame, bool append)
{
    SetStage(append ? "AppendFile" : "CopyFile");
    std::string_view rest = frame.GetData();
    const size_t bar = rest.find('|');
    if (bar == std::string_view::npos) {
        Reply("RJ", kBadTrame);
        return;
    }
    const std::string source(rest.substr(0, bar));
    const std::string destination(rest.substr(bar + 1));
    if (!IsPrintableName(destination)) {
        Reply("RJ", kInvalidName);
        return;
    }
    try {
        const std::wstring to = FullPathOf(destination);
        if (append) {
            // The destination and the source after it go to a temporary that
            // replaces the destination in one step, as a copy does: a crash
            // or a failed write leaves the old destination whole.
            TFile from(FullPathOf(source), 0);
            TFile into(to, 1); // made when missing; refused when it is the source
            Platform::Result<Platform::FileReplacement> joined = Platform::FileReplacement::BeginTerminal(to);
            if (!joined)
                throw TXCeptFile::FromPlatformError(joined.GetError());
            CopyRest(into, joined->GetFile());
            CopyRest(from, joined->GetFile());
            into.Release(0);
            Platform::ReplaceOptions options;
            options.Guard = Platform::ReplaceGuard::DeleteAccess;
            if (const Platform::Status replaced = joined->Commit(options); !replaced)
                throw TXCeptFile::FromPlatformError(replaced.GetError());
        } else {
            // A copy replaces the destination in one step: a failed copy
            // leaves the old one whole.
            TFile::Copy(FullPathOf(source), to);
        }
        ForgetPosition(destination);
    } catch (const TXCeptFile& error) {
        Reply("RJ", error.GetCode() == TXCeptFile::kNotFound ? "File Not Found"
                : error.GetCode() == TXCeptFile::kAccessDenied ? "Access Denied"
                                                               : "UnHandled");
        return;
    }
    Reply("AK", "File Copied");
}

namespace {

const char* ManagementErrorText(const TXCeptFile& error)
{
    return error.GetCode() == TXCeptFile::kNotFound ? "File Not Found"
        : error.GetCode() == TXCeptFile::kAccessDenied ? "Access Denied"
                                                       : "Unhandled Exception";
}

} // namespace

void TCommThread::DeleteFile(TCommFrame& frame)
{
    SetStage("DeleteFile");
    const std::string name(frame.GetData());
    try {
        TFile::Remove(FullPathOf(name));
        ForgetPosition(name);
    } catch (const TXCeptFile& error) {
        Reply("RJ", ManagementErrorText(error));
        return;
    }
    Reply("AK", "File Deleted");
}

void TCommThread::RenameFile(TCommFrame& frame)
{
    SetStage("RenameFile");
    std::string_view rest = frame.GetData();
    const size_t bar = rest.find('|');
    if (bar == std::string_view::npos) {
        Reply("RJ", kBadTrame);
        return;
    }
    const std::string from(rest.substr(0, bar));
    const std::string to(rest.substr(bar + 1));
    if (!IsPrintableName(to)) {
        Reply("RJ", kInvalidName);
        return;
    }
    try {
        TFile::Rename(FullPathOf(from), FullPathOf(to));
        ForgetPosition(from);
        ForgetPosition(to);
    } catch (const TXCeptFile& error) {
        Reply("RJ", ManagementErrorText(error));
        return;
    }
    Reply("AK", "File Renamed");
}

void TCommThread::EraseFiles(TCommFrame& frame)
{
    SetStage("EraseFiles");
    const std::string_view data = frame.GetData();
    const int kind = !data.empty() && data[0] >= '0' && data[0] <= '9' ? data[0] - '0' : -1;
    const size_t bar = data.find('|');
    std::vector<std::string> names;
    if (bar != std::string_view::npos) {
        std::string_view rest = data.substr(bar + 1);
        while (!rest.empty()) {
            const std::string_view name = NextField(rest);
            if (!name.empty())
                names.emplace_back(name);
        }
    }
    // Each removal on its own: a file error skips that one.
    auto quietly = [](auto&& step) {
        try {
            step();
        } catch (const TException&) {
        }
    };
    const std::wstring folder = FolderOf(TFile::MakeAbsolutePath(L"x"));
    switch (kind) {
    case 1:
        if (bar == std::string_view::npos) {
            quietly([&] { TFile::CleanDirectory(folder + L"*.VEK"); });
            quietly([&] { TFile::CleanDirectory(folder + L"*.PTR"); });
            if (m_hooks.ClearPrograms)
                m_hooks.ClearPrograms();
            break;
        }
        for (const std::string& name : names) {
            const std::wstring path = FullPathOf(name);
            quietly([&] { TFile::Remove(path); });
            UnloadProgramFile(path);
            if (path.size() >= 3)
                quietly([&] { TFile::Remove(path.substr(0, path.size() - 3) + L"PTR"); });
        }
        break;
    case 2:
        if (bar == std::string_view::npos) {
            quietly([&] { TFile::CleanDirectory(folder + L"*.DAT"); });
            break;
        }
        for (const std::string& name : names)
            quietly([&] { TFile::Remove(FullPathOf(name)); });
        break;
    case 5:
        quietly([&] { TFile::CleanDirectory(folder + L"*.*"); });
        if (m_hooks.ClearPrograms)
            m_hooks.ClearPrograms();
        break;
    default:
        break;
    }
    Reply("AK");
}

// --- Over an FTP link -----------------------------------------------------------

namespace {

// The two names of an FTP request ("first|second"); false without the "|".
bool SplitFtpRequest(const TCommFrame& frame, std::string_view& first, std::string_view& second)
{
    const std::string_view data = frame.GetData();
    const size_t bar = data.find('|');
    if (bar == std::string_view::npos)
        return false;
    first = data.substr(0, std::min<size_t>(bar, kMaxNameLength));
    second = data.substr(bar + 1, kMaxNameLength);
    return true;
}

} // namespace

// The transfer runs outside the hot keys' reach: the activity that the
// command opened ends before it, so only a stop cuts it short.
void TCommThread::EndActivityForFtp()
{
    CommsActivity(false, 0);
    m_busy = false;
}

bool TCommThread::IsFtpLinkPassive() const
{
    const auto* ftp = dynamic_cast<const TDeviceSockFTP*>(m_linkDevice.get());
    return ftp != nullptr && ftp->IsPassive();
}

int32_t TCommThread::FtpGet(TCommFrame& frame)
{
    SetStage("FtpGet");
    EndActivityForFtp();
    std::string_view remote, local;
    if (!SplitFtpRequest(frame, remote, local))
        return 11;
    if (!IsPrintableName(local))
        return kResultRejected;
    const std::wstring target = PlainPath(FullPathOf(local));
    const std::wstring folder = FolderOf(target);
    if (!Platform::ToHostPath(target))
        return kResultRejected; // outside the root, or the run folder
    if (!folder.empty())
        (void)CreateDirectoryPath(folder);
    const std::wstring temporary = folder + kTemporaryName;
    const bool fetched = FtpRetrieve(remote, temporary, IsFtpLinkPassive(), [this] { return m_stopping.load(); });
    int32_t result = kResultRejected;
    if (fetched) {
        // One step: the old target stays whole until the new one has its name.
        if (Platform::MoveFile(temporary, target, Platform::MoveMode::ReplaceFile)) {
            ForgetPosition(local);
            result = kResultDone;
        } else {
            (void)Platform::DeleteFile(temporary);
        }
    }
    m_abortCounter = 0;
    return result;
}

int32_t TCommThread::FtpPut(TCommFrame& frame)
{
    SetStage("FtpPut");
    EndActivityForFtp();
    std::string_view local, remote;
    if (!SplitFtpRequest(frame, local, remote))
        return 11;
    int32_t result = kResultDone;
    const std::wstring path = FullPathOf(local);
    // A missing or empty file counts as sent.
    if (TFile::Exists(path) && TFile::GetFileSize(path) != 0
        && !FtpStore(path, remote, IsFtpLinkPassive(), [this] { return m_stopping.load(); }))
        result = kResultRejected;
    m_abortCounter = 0;
    return result;
}
