// The host command set of the communication thread: the dispatcher that
// turns a frame from the host into work and an answer ("AK" accepted, "RJ"
// refused with a reason), the send router of the send command, the status
// answers ("SR" / "ST"), the clock ("TT" sets it, "TR" reads it) and the
// link status record that the status bar shows.
//
// Every handler answers with a reply frame to the peer that sent the
// request; a frame whose command is not the expected one is dropped
// unanswered.
#include "comms/TCommThread.h"

#include "foundation/CVekTime.h"
#include "foundation/TException.h"
#include "foundation/TFile.h"
#include "foundation/TLogicalFiles.h"
#include "platform/Clock.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Passing kAny as the expected command makes DispatchHostCommand accept whatever command arrives.
constexpr uint16_t kAny = CommandCode('?', '?');
constexpr const char* kInvalidRequest = "Invalid request";
// The build date the status answer reports.
constexpr const char* kBuildDate = "Aug 27 2010";

uint16_t CodeOf(std::string_view command)
{
    // Packs the first two characters into one code and pads a missing character with a space, so
    // an empty or one-character command still gets a code without reading past the view.
    return CommandCode(command.size() > 0 ? command[0] : ' ', command.size() > 1 ? command[1] : ' ');
}

bool AllDigits(std::string_view text)
{
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    // An empty text is refused, so a missing field never counts as a number.
    return !text.empty();
}

bool IsRealDate(int year, int month, int day)
{
    // The table is indexed by month - 1, which is why the month is range-checked before the
    // lookup; February gains a day in leap years.
    static constexpr int kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (year < 1601 || month < 1 || month > 12 || day < 1)
        return false;
    // Gregorian rule: 1996 and 2000 are leap years, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

int Number(std::string_view digits)
{
    int value = 0;
    // Only called on texts that have passed AllDigits, at most four digits long, so the value
    // stays far from overflow.
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// Free bytes on the terminal's root volume, low 32 bits; -1 when unknown.
long FreeBytes()
{
    std::error_code error;
    // The error_code overload reports failure through error instead of throwing.
    const std::filesystem::space_info space = std::filesystem::space(Platform::GetTerminalRoot(), error);
    if (error)
        return -1;
    // The low 32 bits are reinterpreted as signed, so 3 GiB available (0xC0000000) is reported as
    // -1073741824.
    return static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(space.available)));
}

} // namespace

int32_t TCommThread::DispatchHostCommand(TCommFrame& frame, std::string_view expected)
{
    const uint16_t received = CodeOf(frame.GetCommand());
    const uint16_t wanted = CodeOf(expected);
    // A frame other than the expected one is dropped with the protocol sequence reset, and 0 is
    // returned. A TT clock frame is always handled, and kAny accepts everything.
    if (received != wanted && received != CommandCode('T', 'T') && wanted != kAny) {
        if (m_protocol)
            m_protocol->ResetSequence();
        return 0;
    }
    switch (received) {
    case CommandCode('Q', 'X'):
        Reply("AK");
        // The AK goes out before server mode is cleared.
        m_serverMode = false;
        return 1;
    case CommandCode('S', 'R'):
        AnswerStatusRequest(frame);
        return 1;
    case CommandCode('T', 'R'):
        // The AK precedes the clock frame, and SendClock's result is ignored.
        Reply("AK");
        (void)SendClock(frame);
        return 1;
    case CommandCode('T', 'T'):
        SetClockFromHost(frame);
        // A TT that arrives while another command is expected still sets the clock but returns 0.
        // For example, if SR is expected and TT arrives, the clock is set and 0 is returned.
        return wanted == CommandCode('T', 'T') || wanted == kAny ? 1 : 0;
    case CommandCode('F', 'A'):
        AppendOrCopyFile(frame, true);
        return 1;
    case CommandCode('F', 'C'):
        AppendOrCopyFile(frame, false);
        return 1;
    case CommandCode('F', 'D'):
        DeleteFile(frame);
        return 1;
    case CommandCode('F', 'N'):
        RenameFile(frame);
        return 1;
    case CommandCode('R', 'Z'):
        EraseFiles(frame);
        return 1;
    case CommandCode('F', 'R'):
        // The host asks for a terminal file: it comes as "TF" frames.
        Reply("AK");
        // The request frame is reused for the answer, and only its command changes before
        // SendFile.
        frame.SetCommand("TF");
        (void)SendFile(frame);
        return 1;
    case CommandCode('T', 'F'):
    case CommandCode('T', 'M'):
        // Protocol version 20 takes the RF receive path; any other version, or no protocol at all,
        // takes the plain one.
        if (m_protocol && m_protocol->GetVersion() == 20)
            ReceiveFileRF(frame);
        else
            ReceiveFile(frame);
        return 1;
    default:
        // Unknown commands are not refused: they set link state 2 and are acknowledged.
        SetLinkStatus(2, L"");
        Reply("AK");
        return 1;
    }
}

int32_t TCommThread::SendCommand(TCommFrame& frame)
{
    const uint16_t command = CodeOf(frame.GetCommand());
    // For file-transfer entries, FR and TF/TM go to FtpGet/FtpPut, and every other command is
    // refused with kFrameRejected.
    const bool fileTransfer
        = m_protocolEntry != nullptr && m_protocolEntry->Kind == TProtocolEntry::kFileTransfer;
    const bool radio = m_protocol && m_protocol->GetVersion() == 20;
    switch (command) {
    case CommandCode('F', 'R'):
        if (fileTransfer)
            return FtpGet(frame);
        if (radio)
            return SendTFAndReceive(frame);
        return RequestFile(frame);
    case CommandCode('T', 'F'):
    case CommandCode('T', 'M'):
        if (fileTransfer)
            return FtpPut(frame);
        return radio ? SendFileRF(frame) : SendFile(frame);
    case CommandCode('T', 'T'):
        if (fileTransfer)
            return kFrameRejected;
        return SendClock(frame);
    default:
        if (fileTransfer)
            return kFrameRejected;
        // Link state 1 is set before an ordinary frame is sent.
        SetLinkStatus(1, L"");
        return SendFrame(frame);
    }
}

void TCommThread::AnswerStatusRequest(TCommFrame& frame)
{
    SetStage("AnswerStatus");
    // The request is copied out before SetCommand and SetData reuse the frame.
    const std::string request(frame.Data, frame.Length);
    frame.SetCommand("ST");
    // The first character selects the answer kind. An empty or non-digit request gives 0, which
    // falls to the RJ default, and only kinds 1, 3, 4 and 6 are answered.
    const int kind = !request.empty() && request[0] >= '0' && request[0] <= '9' ? request[0] - '0' : 0;
    std::string answer;
    char piece[512];
    switch (kind) {
    case 1: {
        // The texts are cut to 127 and 63 characters to bound the formatted piece; snprintf
        // truncates anything beyond 512 bytes.
        const std::string platform = m_hooks.GetPlatformText ? m_hooks.GetPlatformText().substr(0, 127) : "";
        const std::string version = m_hooks.GetVersionText ? m_hooks.GetVersionText().substr(0, 63) : "";
        const std::string now = CVekTime::GetCurrentTime().Format("%M%D%y%H%N%S");
        std::snprintf(piece, sizeof piece, "%d|%s*void %s|%s|%s|%ld", kind, platform.c_str(), version.c_str(),
            kBuildDate, now.c_str(), FreeBytes());
        answer = piece;
        break;
    }
    case 3: {
        // Kind 3 expects "3|name"; without a bar the request is refused.
        const size_t bar = request.find('|');
        if (bar == std::string::npos) {
            Reply("RJ", kInvalidRequest);
            return;
        }
        // At most 259 characters after the bar are taken as the file name.
        const std::wstring name = Platform::AnsiToWide(request.substr(bar + 1, 259));
        std::wstring path;
        long length = 0;
        int crc = 0;
        int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        try {
            // A file that does not exist answers with zero length, zero CRC and a zero date, the
            // same as an unreadable one.
            path = m_files.GetFullPath(name, true);
            if (TFile::Exists(path)) {
                TFile file(path, 1);
                length = static_cast<long>(file.GetLength());
                crc = file.Crc16();
                file.GetDateFields(year, month, day, hour, minute, second);
            }
        } catch (const TException&) {
            // A file that cannot be read answers as a missing one.
            length = 0;
            crc = 0;
            year = month = day = hour = minute = second = 0;
        }
        // Fixed widths zero-pad the fields: a 1234-byte file gives "001234" and a CRC of 42 gives
        // "00042".
        std::snprintf(piece, sizeof piece, "%d|%s|%06ld|%05d|%04d%02d%02d%02d%02d%02d", kind,
            Platform::WideToAnsi(path).c_str(), length, crc, year, month, day, hour, minute, second);
        answer = piece;
        break;
    }
    case 4:
    case 6: {
        answer = std::to_string(kind);
        // Kind 4 reports 17 files named AA to AQ, and kind 6 reports 16 files named 00 to 15. Each
        // size is appended as "|size", with 0 when it cannot be read.
        for (int i = 0; i < (kind == 4 ? 17 : 16); ++i) {
            char name[3];
            if (kind == 4) {
                name[0] = 'A';
                name[1] = static_cast<char>('A' + i);
            } else {
                name[0] = static_cast<char>('0' + i / 10);
                name[1] = static_cast<char>('0' + i % 10);
            }
            name[2] = 0;
            long size = 0;
            try {
                size = static_cast<long>(
                    TFile::GetFileSize(m_files.GetFullPath(Platform::AnsiToWide(name), true)));
            } catch (const TException&) {
                size = 0;
            }
            std::snprintf(piece, sizeof piece, "|%ld", size);
            answer += piece;
        }
        break;
    }
    default:
        Reply("RJ", kInvalidRequest);
        return;
    }
    // When SetData rejects the whole answer, only its first kMaxDataLength characters are sent.
    if (!frame.SetData(answer))
        frame.SetData(std::string_view(answer).substr(0, TCommFrame::kMaxDataLength));
    // The AK reply goes out before the ST frame that carries the answer.
    Reply("AK");
    (void)SendFrame(frame);
}

void TCommThread::SetClockFromHost(TCommFrame& frame)
{
    SetStage("SetClock");
    const std::string_view data(frame.Data, frame.Length);
    // Fourteen digits, and a date and time that exist; anything else is
    // refused instead of setting a clock nobody can read.
    const std::string_view digits = data.substr(0, 14);
    Platform::LocalTime time;
    // Only the first 14 characters count, read by position as year(4) month day hour minute
    // second. For example, 29 February passes only in a leap year, and an hour of 24 is refused.
    if (digits.size() == 14 && AllDigits(digits)) {
        time.Year = Number(digits.substr(0, 4));
        time.Month = Number(digits.substr(4, 2));
        time.Day = Number(digits.substr(6, 2));
        time.Hour = Number(digits.substr(8, 2));
        time.Minute = Number(digits.substr(10, 2));
        time.Second = Number(digits.substr(12, 2));
        time.Milliseconds = 0;
        if (IsRealDate(time.Year, time.Month, time.Day) && time.Hour <= 23 && time.Minute <= 59
            && time.Second <= 59 && Platform::SetLocalTime(time)) {
            // The status bar is repainted only after SetLocalTime has succeeded.
            if (m_hooks.RepaintStatusBar)
                m_hooks.RepaintStatusBar();
            Reply("AK");
            return;
        }
    }
    Reply("RJ", kInvalidRequest);
}

int32_t TCommThread::SendClock(TCommFrame& frame)
{
    SetStage("SendClock");
    // The answer carries the current time, then "|" and the %w field.
    frame.SetData(CVekTime::GetCurrentTime().Format("%Y%M%D%H%N%S|%w"));
    return SendFrame(frame);
}

// --- Link status -----------------------------------------------------------

void TCommThread::SetLinkStatus(int32_t state, std::wstring_view text, uint32_t count, uint32_t total)
{
    bool changed = false;
    {
        std::lock_guard lock(m_statusLock);
        // A zero count or total leaves the stored value unchanged, so the text and state can be
        // updated alone.
        if (total != 0)
            m_linkStatus.Total = total;
        if (count != 0)
            m_linkStatus.Count = count;
        m_linkStatus.Text = text;
        // A repaint is needed only when the state crosses between zero and non-zero: 0 to 2
        // repaints, while 1 to 2 does not.
        changed = (m_linkStatus.State == 0) != (state == 0);
        m_linkStatus.State = state;
    }
    // The hook runs after m_statusLock is released, so the repaint never executes while the lock
    // is held.
    if (changed && m_hooks.RepaintStatusBar)
        m_hooks.RepaintStatusBar();
}

TLinkStatus TCommThread::GetLinkStatus() const
{
    std::lock_guard lock(m_statusLock);
    // The record is returned by value under the lock, so a reader on another thread gets a
    // consistent snapshot.
    return m_linkStatus;
}
