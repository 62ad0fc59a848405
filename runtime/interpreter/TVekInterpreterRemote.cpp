// The interpreter's hold on the RPC text server's session.
#include "interpreter/TVekInterpreter.h"

void TVekInterpreter::SetRemoteSession(std::unique_ptr<IRemoteSession> session)
{
    // The previous session has ended (the script goes on only once it has);
    // this joins what is left of its threads.
    m_remoteSession.reset();
    m_remoteSession = std::move(session);
}
