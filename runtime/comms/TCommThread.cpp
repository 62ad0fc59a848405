#include "comms/TCommThread.h"

#include "foundation/TException.h"
#include "foundation/TLogicalFiles.h"
#include "platform/Clock.h"

#include <cstring>

TCommThread::TCommThread(TLogicalFiles& files, TCommCompletion& completion, std::function<void()> wakeInterpreter)
    : TThread(QueueMode::With)
    , m_files(files)
    , m_completion(completion)
    , m_wakeInterpreter(std::move(wakeInterpreter))
{
}

TCommThread::~TCommThread()
{
    // The owner has asked the loop to end; wait for it before the members go.
    if (!GetThreadHandle().HasEnded())
        GetThreadHandle().Join(10000);
}

std::unique_ptr<IVekCommThread> TCommThread::Make(
    TLogicalFiles& files, TCommCompletion& completion, std::function<void()> wakeInterpreter)
{
    return std::make_unique<TCommThread>(files, completion, std::move(wakeInterpreter));
}

bool TCommThread::Start()
{
    try {
        Resume();
        return true;
    } catch (const TException&) {
        return false;
    }
}

void TCommThread::PostCommand(uint32_t code, TCommCompletion* reply)
{
    uint32_t parameter = 0;
    {
        std::lock_guard lock(m_lock);
        parameter = m_nextReply++;
        m_replies[parameter] = reply != nullptr ? reply : &m_completion;
    }
    PostMessage(code, parameter);
}

void TCommThread::CloseLink(int32_t mode)
{
    // Both modes drop the protocol; mode 1 also the device and the dial-up
    // connection. FIXME: the link layer (devices, protocols) is not built
    // yet, so there is nothing open to close.
    (void)mode;
}

std::wstring TCommThread::GetHostAddress() const
{
    std::lock_guard lock(m_lock);
    return m_hostAddress;
}

void TCommThread::SetHostAddress(std::wstring_view address)
{
    std::lock_guard lock(m_lock);
    m_hostAddress = std::wstring(address.substr(0, kHostAddressLength - 1));
}

uint32_t TCommThread::Run()
{
    for (;;) {
        std::strncpy(m_stageLabel, "Wait...", sizeof m_stageLabel - 1);
        uint32_t code = 0;
        uint32_t parameter = 0;
        if (!GetMessage(code, parameter))
            return 0;
        TCommCompletion* reply = nullptr;
        {
            std::lock_guard lock(m_lock);
            auto found = m_replies.find(parameter);
            if (found != m_replies.end()) {
                reply = found->second;
                m_replies.erase(found);
            }
        }
        m_abortCounter = 0;
        if (code == kCmdQuit)
            return 0;
        if (code == kCmdConnect)
            continue;

        int32_t result = 0;
        switch (code) {
        case kCmdSend: case kCmdReceive: case kCmdCheck: case kCmdServerMode:
        case kCmdDirectOut: case kCmdDirectIn: case kCmdModemDial: case kCmdFilePrint:
            m_busy = true;
            if (code == kCmdSend || code == kCmdReceive || code == kCmdServerMode) {
                m_results = TCommExchangeResults{};
                m_results.StartTick = Platform::GetTickCount();
            }
            if (code == kCmdSend || code == kCmdReceive || code == kCmdCheck || code == kCmdServerMode
                || code == kCmdFilePrint)
                m_files.CloseAll(); // the host may read or replace them
            result = RunCommand(code);
            m_busy = false;
            if (m_abortCounter.load() != 0)
                result = kResultAborted;
            break;
        default:
            continue; // unknown codes give no reply
        }
        if (reply != nullptr) {
            reply->Status = result;
            reply->Event.Set();
        }
        if (m_wakeInterpreter)
            m_wakeInterpreter();
    }
}

int32_t TCommThread::RunCommand(uint32_t code)
{
    static constexpr const char* kStages[] = {"", "", "CmdConnect", "CmdSend", "CmdReceive", "CmdCheck",
        "CmdServerMode", "CmdDirectOut", "CmdDirectIn", "", "CmdModemDial", "CmdFilePrint"};
    if (code < sizeof kStages / sizeof kStages[0])
        std::strncpy(m_stageLabel, kStages[code], sizeof m_stageLabel - 1);
    // FIXME: without the link layer there is never a protocol nor a link
    // device, and a command without them is rejected.
    return kResultRejected;
}
