/*
 * Runs the classic communication statements on the interpreter thread by driving the shared
 * communication thread. Each transfer statement fills the thread's frame record and calls Transfer
 * with a lambda that opens its link. Transfer stops fetching, runs the lambda and, on success,
 * posts one command that the thread finishes later; on failure the script resumes at once. Check
 * statements feed a yes/no result to ReportCheck, which sets the result variables and takes the
 * matching line argument. Interpreter and Thread are the only way to reach the interpreter and the
 * thread, and both throw TException when these are absent.
 */
#include "instructions/TVekFctComms.h"

#include "comms/FtpClient.h"
#include "comms/IVekCommunicationManager.h"
#include "comms/TCommThread.h"
#include "input/CVekDeviceWrappers.h"
#include "interpreter/TVekInterpreter.h"
#include "interpreter/TVekSourceCode.h"
#include "interpreter/TVekTokenList.h"

#include "foundation/NumberText.h"
#include "foundation/TException.h"

#include <cstdint>

namespace {

// Reported through SetError by FillFrameData when the joined arguments exceed the frame's data
// capacity.
constexpr const char* kNoRoom = "Not enough buffer space";

} // namespace

TVekInterpreter& TVekFctComms::Interpreter()
{
    // Looked up on every call rather than kept, so a statement run with no interpreter running
    // fails with TException.
    TVekInterpreter* running = TVekInterpreter::GetRunning();
    if (running == nullptr)
        throw TException();
    return *running;
}

TCommThread& TVekFctComms::Thread() const
{
    if (m_thread == nullptr)
        throw TException();
    return *m_thread;
}

template <typename Open> void TVekFctComms::Transfer(uint32_t command, Open&& open)
{
    TVekInterpreter& interpreter = Interpreter();
    // The hot-key activity of an earlier transfer ends before this one opens
    // its link (the thread starts its own once the command runs).
    Thread().SetCommsActivity(false, 0);
    // The script stops before the command exists, so the thread's wake can
    // never come before the stop.
    interpreter.SetReadyToFetch(false);
    int32_t opened = -1;
    try {
        opened = open();
    } catch (...) {
        interpreter.EndWait();
        throw;
    }
    // Only zero counts as opened: the interpreter stays stopped and the thread's completion
    // resumes it, so EndWait must not run here.
    if (opened == 0) {
        Thread().PostCommand(command);
        return;
    }
    SetVarText(99, "1");
    interpreter.EndWait();
}

void TVekFctComms::JumpTo(uint32_t i) const
{
    const TVekToken* target = FindArg(i);
    TVekSourceCode* program = Interpreter().GetCurrentProgram();
    if (target == nullptr || program == nullptr)
        throw TException();
    try {
        // The token's bytes are resolved as a line reference in the current program; the
        // TException is replaced so that the error names argument i.
        SetJumpLine(*program, reinterpret_cast<const char*>(target->GetData()), target->GetLength());
    } catch (const TException&) {
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    }
}

void TVekFctComms::ReportCheck(bool up, const char* upText, const char* downText)
{
    // Example: up true gives 97 "000000", 95 upText and 99 "0", then a jump to argument 2 only
    // when GetCount() exceeds 2.
    SetVarText(97, up ? "000000" : "000001");
    SetVarText(95, up ? upText : downText);
    SetVarText(99, up ? "0" : "1");
    const uint32_t line = up ? 2 : 3;
    if (GetCount() > line)
        JumpTo(line);
}

bool TVekFctComms::FillFrameData(uint32_t first)
{
    TCommFrame& frame = Thread().GetFrame();
    uint32_t length = 0;
    // Arguments first through GetCount()-1 are joined. For example, five tokens with first 3 join
    // arguments 3 and 4. When first is at or past GetCount(), the frame gets length 0.
    if (first < GetCount()
        && !JoinArgs(frame.Data, TCommFrame::kMaxDataLength, first, GetCount() - 1, length)) {
        SetError(kNoRoom);
        return false;
    }
    frame.Length = length;
    // The data is kept zero-terminated just past its length.
    frame.Data[length] = 0;
    return true;
}

int32_t TVekFctCommsNetworkOutput::Execute()
{
    SetSuccess();
    TCommThread& thread = Thread();
    TCommFrame& frame = thread.GetFrame();
    // The command and separator are set before the data. When FillFrameData fails, it has already
    // reported the error, and no link is opened.
    frame.SetCommand(GetArgBytes(2));
    frame.Separator = '|';
    if (!FillFrameData(3))
        return 0;
    const std::wstring link = GetArgWide(1);
    Transfer(TCommThread::kCmdSend, [&] {
        // Connect runs inside the lambda, so the link opens only after the earlier activity has
        // ended and fetching has stopped.
        const int32_t opened = thread.Connect(link, L"");
        // A refused FTP log-in: the script reads what the server said.
        const TProtocolEntry* protocol = thread.GetProtocolEntry();
        if (opened != 0 && protocol != nullptr && protocol->Kind == TProtocolEntry::kFileTransfer)
            SetVarText(98, FtpGetLastReply().c_str());
        return opened;
    });
    return 0;
}

int32_t TVekFctCommsNetworkInput::Execute()
{
    SetSuccess();
    TCommThread& thread = Thread();
    thread.GetFrame().SetCommand(GetArgBytes(2));
    thread.GetFrame().Length = 0;
    const std::wstring link = GetArgWide(1);
    Transfer(TCommThread::kCmdReceive, [&] {
        const int32_t opened = thread.Connect(link, L"");
        // Receiving turns the peer address check on, while CNS turns it off.
        if (opened == 0 && thread.GetProtocol() != nullptr)
            thread.GetProtocol()->SetPeerAddressCheck(true);
        return opened;
    });
    return 0;
}

int32_t TVekFctCommsNetworkCheck::Execute()
{
    SetSuccess();
    TCommThread& thread = Thread();
    const std::wstring link = GetArgWide(1);
    // The check goes ahead only when argument 1 equals the open link's name and that name is not
    // empty; otherwise the failure takes argument 3 when four or more tokens are present.
    if (link != thread.GetLinkEntryName() || thread.GetLinkEntryName().empty()) {
        SetVarText(95, "Host not active.");
        SetVarText(99, "1");
        if (GetCount() >= 4)
            JumpTo(3);
        return 0;
    }
    // The lambda opens nothing and reports success, so the check command travels over the link
    // that is already open.
    Transfer(TCommThread::kCmdCheck, [] { return 0; });
    return 0;
}

int32_t TVekFctCommsNetworkStart::Execute()
{
    TCommThread& thread = Thread();
    const std::wstring link = GetArgWideString(1, L"Default");
    // 0 arrows, 1 texts, anything else nothing; arrows when not given.
    uint32_t mode = TCommThread::kIndicatorArrows;
    const std::string_view modeText = GetArgBytes(2);
    if (!modeText.empty()) {
        // Examples: "1" gives texts. "7" gives none. "abc" makes ParseInteger throw, which leaves
        // -1 and so gives none.
        int32_t value = -1;
        try {
            value = ParseInteger(modeText);
        } catch (const TException&) {
            value = -1;
        }
        mode = value == 0 ? TCommThread::kIndicatorArrows
            : value == 1  ? TCommThread::kIndicatorTexts
                          : TCommThread::kIndicatorNone;
    }
    thread.SetIndicatorMode(mode);
    Transfer(TCommThread::kCmdServerMode, [&] {
        const int32_t opened = thread.Connect(link, L"");
        if (opened == 0 && thread.GetProtocol() != nullptr)
            thread.GetProtocol()->SetPeerAddressCheck(false);
        return opened;
    });
    return 0;
}

int32_t TVekFctCommsNetworkConnect::Execute()
{
    const std::wstring link = GetArgWide(1);
    const std::wstring header = GetArgWideString(4, L"");
    if (Thread().Connect(link, header) == 0) {
        SetVarText(99, "0");
        JumpTo(2);
    } else {
        SetVarText(99, "1");
        JumpTo(3);
    }
    return 0;
}

int32_t TVekFctCommsNetworkDisconnect::Execute()
{
    // One argument that reads as a number is the mode; otherwise the mode
    // is argument 2 (after a link name that is not used).
    int32_t mode = 1;
    auto readMode = [](std::string_view text, int32_t& out) {
        try {
            out = ParseInteger(text);
            // Text that is empty never counts as a mode.
            return !text.empty();
        } catch (const TException&) {
            return false;
        }
    };
    int32_t value = 0;
    // Examples: "CND|0" gives mode 0 and CloseLink(1). "CND|x|1" gives mode 1 and CloseLink(0).
    // "CND|x" leaves mode 1, because "x" is no number.
    if (GetCount() == 2 && readMode(GetArgBytes(1), value))
        mode = value;
    else if (GetCount() >= 3 && readMode(GetArgBytes(2), value))
        mode = value;
    Thread().CloseLink(mode == 1 ? 0 : 1);
    SetVarText(99, "0");
    return 0;
}

int32_t TVekFctCommsReset::Execute()
{
    TVekInterpreter& interpreter = Interpreter();
    // The link and all auxiliary devices are closed whatever the argument; only the exact text
    // "Agent" goes on to reset the agent.
    Thread().CloseLink(1);
    if (IVekAuxDeviceList* devices = interpreter.GetAuxDevices())
        devices->CloseAll();
    if (GetArgBytes(1) != "Agent") {
        SetVarText(99, "0");
        return 0;
    }
    IVekCommunicationManager* agent = interpreter.GetAgentCtrl();
    if (agent == nullptr) {
        SetVarText(99, "1");
        SetVarText(95, "Communication Manager missing");
        return 0;
    }
    if (agent->Reset() == IVekCommunicationManager::kOk) {
        SetVarText(99, "0");
        return 0;
    }
    // The agent's reset hands out no error object: 98 is left empty.
    SetVarText(99, "1");
    SetVarText(98, "");
    return 0;
}

int32_t TVekFctCommsPhoneDial::Execute()
{
    SetVarText(99, "1");
    return 0;
}

int32_t TVekFctCommsDeviceCheck::Execute()
{
    ReportCheck(Thread().IsLinkUp(GetArgWide(1)), "Device connected", "Not connected.");
    return 0;
}

int32_t TVekFctCommsConnectionConnect::Execute()
{
    const std::wstring name = GetArgWideString(1, L"");
    // A zero result from OpenLinkByConnection is reported as "0", and any other result as "1".
    SetVarText(99, Thread().OpenLinkByConnection(name) == 0 ? "0" : "1");
    return 0;
}

int32_t TVekFctCommsConnectionDisconnect::Execute()
{
    Thread().DropConnection();
    return 0;
}

int32_t TVekFctCommsModem::Execute()
{
    TCommThread& thread = Thread();
    const std::wstring device = GetArgWideString(1, L"Default");
    // The frame data starts at argument 2, because argument 1 is the device that the lambda opens.
    if (!FillFrameData(2))
        return 0;
    Transfer(TCommThread::kCmdModemDial, [&] { return thread.OpenAuxLinkDevice(device); });
    return 0;
}

bool TVekFctCommsConnectionCheck::IsWLanAssociated()
{
    CVekDeviceWrappers* devices = CVekDeviceWrappers::GetForProcess();
    // With no device wrappers or no WLAN wrapper, the check reports not associated.
    std::shared_ptr<CVekWLan> wlan = devices != nullptr ? devices->GetWLan() : nullptr;
    return wlan && wlan->IsAssociated() != 0;
}

bool TVekFctCommsConnectionCheck::IsGprsConnected()
{
    CVekDeviceWrappers* devices = CVekDeviceWrappers::GetForProcess();
    std::shared_ptr<CVekGprs> gprs = devices != nullptr ? devices->GetGprs() : nullptr;
    return gprs && gprs->IsConnected();
}

int32_t TVekFctCommsConnectionCheck::Execute()
{
    bool up = false;
    // When m_named is false (CCK), argument 1 is not read and only the WLAN state decides.
    if (!m_named) {
        up = IsWLanAssociated();
    } else if (const TConnectionEntry* entry = Thread().GetConnectionEntry(GetArgWide(1))) {
        switch (entry->Kind) {
        case TConnectionEntry::kDirect:
            up = Thread().IsLinkUp(entry->Device);
            break;
        case TConnectionEntry::kPPP:
            // PPP entries are reported up without any probe.
            up = true;
            break;
        case TConnectionEntry::kGPRS:
            up = IsGprsConnected();
            break;
        case TConnectionEntry::kWLan:
            up = IsWLanAssociated();
            break;
        default:
            up = false;
            break;
        }
    }
    ReportCheck(up, "Connection ok", "Connection not ok");
    return 0;
}
