// The FTP client over libcurl. One easy handle in a multi handle of its own
// is the session: libcurl keeps the control connection in the multi handle
// between transfers (and logs in again by itself when the server dropped it
// meanwhile). The client drives the multi handle itself, looking again every
// few milliseconds: libcurl's own blocking loop may sit out a whole second
// between a passive reply and the data connection.
//
// Divisions: the session and its lock; the reply watcher (the server's
// replies and the client's commands, seen through libcurl's callbacks);
// the remote paths; connect and close; retrieve and store.
#include "comms/FtpClient.h"

#include "comms/CurlLibrary.h"
#include "comms/TDevice.h"
#include "comms/TDeviceNet.h"

#include "platform/File.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <mutex>
#include <netinet/in.h>

namespace {

constexpr uint16_t kDefaultFtpPort = 21;
constexpr size_t kMaxReplyText = 511;
constexpr long kAcceptTimeoutMs = 15000; // the server's connection in active mode
constexpr long kConnectTimeoutMs = 30000;
constexpr int kPollSliceMs = 5; // the longest wait before libcurl is asked to go on
constexpr const char* kAnonymousUser = "anonymous";
constexpr const char* kAnonymousPassword = "user@example.com";

// --- The session -------------------------------------------------------------------

struct FtpSession {
    std::mutex Lock; // guards every field; held for a whole operation
    CURL* Handle = nullptr; // null: no session
    CURLM* Multi = nullptr; // holds Handle's connection between requests
    std::string Base; // "ftp://a.b.c.d:port/"
    std::string Directory; // the start directory the server took, empty for none
    std::string LastReply;
    // What the reply watcher keeps during one request.
    std::string LastCommand; // the last command line sent, without its line end
    bool ReplySeen = false; // a whole reply arrived during the request
    bool RefusedLogin = false; // "USER" was answered 230
    const FtpAbortCheck* Aborted = nullptr;
    Platform::File* Local = nullptr; // the file a transfer reads or writes
    bool LocalFailed = false;
};

FtpSession& Session()
{
    static FtpSession session;
    return session;
}

// libcurl's entries; called only while a session is open, so once the
// library is bound.
const CurlEntries& Curl()
{
    return *GetCurl();
}

// --- The reply watcher ----------------------------------------------------------------

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// libcurl hands every reply line of the server here. The last line of a reply
// is "NNN text" (a line "NNN-text" opens a reply of several lines).
size_t OnReplyLine(char* data, size_t size, size_t count, void* context)
{
    FtpSession& session = *static_cast<FtpSession*>(context);
    const size_t length = size * count;
    const std::string_view line(data, length);
    if (line.size() >= 4 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) && line[3] == ' ') {
        std::string_view text = line.substr(4);
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.remove_suffix(1);
        session.LastReply.assign(text.substr(0, kMaxReplyText));
        session.ReplySeen = true;
        // A server that lets the user in on the name alone is not the one
        // the log-in was made for.
        if (line.starts_with("230") && session.LastCommand.starts_with("USER ")) {
            session.RefusedLogin = true;
            return 0; // ends the request
        }
    }
    return length;
}

// libcurl's trace: the command lines it sends.
int OnTrace(CURL*, curl_infotype type, char* data, size_t size, void* context)
{
    if (type != CURLINFO_HEADER_OUT)
        return 0;
    FtpSession& session = *static_cast<FtpSession*>(context);
    std::string_view line(data, size);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    session.LastCommand.assign(line.substr(0, 64));
    return 0;
}

// Called about once a second and on every block: a true abort check stops.
int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const FtpSession& session = *static_cast<FtpSession*>(context);
    return session.Aborted != nullptr && *session.Aborted && (*session.Aborted)() ? 1 : 0;
}

size_t OnReceived(char* data, size_t size, size_t count, void* context)
{
    FtpSession& session = *static_cast<FtpSession*>(context);
    const size_t length = size * count;
    if (session.Local == nullptr || length > UINT32_MAX
        || !session.Local->Write(data, static_cast<uint32_t>(length))) {
        session.LocalFailed = true;
        return 0; // a short write ends the transfer with failure
    }
    TDevice::SignalSystemActivity();
    return length;
}

size_t OnSending(char* buffer, size_t size, size_t count, void* context)
{
    FtpSession& session = *static_cast<FtpSession*>(context);
    const size_t capacity = std::min<size_t>(size * count, UINT32_MAX);
    if (session.Local == nullptr)
        return CURL_READFUNC_ABORT;
    Platform::Result<uint32_t> read = session.Local->Read(buffer, static_cast<uint32_t>(capacity));
    if (!read) {
        session.LocalFailed = true;
        return CURL_READFUNC_ABORT;
    }
    TDevice::SignalSystemActivity();
    return read.Value();
}

// --- Remote paths -------------------------------------------------------------------

// The URL path of a server path: each piece between "/" escaped; a path
// from the root starts with "%2F", which libcurl sends as "CWD /".
std::string EscapePath(CURL* handle, std::string_view path)
{
    std::string escaped;
    if (path.starts_with('/')) {
        escaped = "%2F";
        path.remove_prefix(1);
    }
    bool first = true;
    while (true) {
        const size_t slash = path.find('/');
        const std::string_view piece = path.substr(0, slash);
        if (!first)
            escaped += '/';
        first = false;
        if (!piece.empty()) {
            char* part = Curl().easy_escape(handle, piece.data(), static_cast<int>(piece.size()));
            if (part != nullptr) {
                escaped += part;
                Curl().free(part);
            }
        }
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return escaped;
}

bool HasLineEnd(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// The URL of remote: from the root when it begins with "/", else below the
// start directory.
std::string RemoteUrl(FtpSession& session, std::string_view remote)
{
    std::string path;
    if (!remote.starts_with('/') && !session.Directory.empty()) {
        path = session.Directory;
        if (!path.ends_with('/'))
            path += '/';
    }
    path += remote;
    return session.Base + EscapePath(session.Handle, path);
}

// Runs the request set up on the session's handle; false on failure, with
// the client's own reason as the last reply when the server gave none.
bool Perform(FtpSession& session, const FtpAbortCheck& aborted)
{
    session.ReplySeen = false;
    session.RefusedLogin = false;
    session.LocalFailed = false;
    session.Aborted = &aborted;
    CURLcode code = CURLE_FAILED_INIT;
    if (Curl().multi_add_handle(session.Multi, session.Handle) == CURLM_OK) {
        int running = 1;
        while (running != 0) {
            if (Curl().multi_perform(session.Multi, &running) != CURLM_OK)
                break;
            if (running != 0 && Curl().multi_poll(session.Multi, nullptr, 0, kPollSliceMs, nullptr) != CURLM_OK)
                break;
        }
        int left = 0;
        while (CURLMsg* message = Curl().multi_info_read(session.Multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == session.Handle)
                code = message->data.result;
        }
        (void)Curl().multi_remove_handle(session.Multi, session.Handle);
    }
    session.Aborted = nullptr;
    if (code != CURLE_OK && !session.ReplySeen)
        session.LastReply.assign(std::string_view(Curl().easy_strerror(code)).substr(0, kMaxReplyText));
    return code == CURLE_OK && !session.RefusedLogin && !session.LocalFailed;
}

void EndSession(FtpSession& session)
{
    // Closing the multi handle ends the control connection with "QUIT".
    if (session.Multi != nullptr) {
        Curl().multi_cleanup(session.Multi);
        session.Multi = nullptr;
    }
    if (session.Handle != nullptr) {
        Curl().easy_cleanup(session.Handle);
        session.Handle = nullptr;
    }
    session.Base.clear();
    session.Directory.clear();
}

CURL* MakeHandle(FtpSession& session, std::string_view user, std::string_view password)
{
    CURL* handle = Curl().easy_init();
    if (handle == nullptr)
        return nullptr;
    const std::string name(user.empty() ? std::string_view(kAnonymousUser) : user);
    const std::string secret(password.empty() ? std::string_view(kAnonymousPassword) : password);
    Curl().easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "ftp");
    Curl().easy_setopt(handle, CURLOPT_USERNAME, name.c_str());
    Curl().easy_setopt(handle, CURLOPT_PASSWORD, secret.c_str());
    Curl().easy_setopt(handle, CURLOPT_MAXCONNECTS, 1L);
    Curl().easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    Curl().easy_setopt(handle, CURLOPT_ACCEPTTIMEOUT_MS, kAcceptTimeoutMs);
    // The plain commands: "PASV" and "PORT", and the address that "PASV"
    // names.
    Curl().easy_setopt(handle, CURLOPT_FTP_USE_EPSV, 0L);
    Curl().easy_setopt(handle, CURLOPT_FTP_USE_EPRT, 0L);
    Curl().easy_setopt(handle, CURLOPT_FTP_SKIP_PASV_IP, 0L);
    Curl().easy_setopt(handle, CURLOPT_TRANSFERTEXT, 0L); // binary type
    Curl().easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnReplyLine);
    Curl().easy_setopt(handle, CURLOPT_HEADERDATA, &session);
    Curl().easy_setopt(handle, CURLOPT_DEBUGFUNCTION, OnTrace);
    Curl().easy_setopt(handle, CURLOPT_DEBUGDATA, &session);
    Curl().easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    Curl().easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    Curl().easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnProgress);
    Curl().easy_setopt(handle, CURLOPT_XFERINFODATA, &session);
    Curl().easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnReceived);
    Curl().easy_setopt(handle, CURLOPT_WRITEDATA, &session);
    Curl().easy_setopt(handle, CURLOPT_READFUNCTION, OnSending);
    Curl().easy_setopt(handle, CURLOPT_READDATA, &session);
    Curl().easy_setopt(handle, CURLOPT_BUFFERSIZE, 256L * 1024L);
    Curl().easy_setopt(handle, CURLOPT_UPLOAD_BUFFERSIZE, 256L * 1024L);
    return handle;
}

// Sets the data connection of the next transfer.
void SetDataConnection(CURL* handle, bool passive)
{
    // "-": listen on the address of the control connection.
    Curl().easy_setopt(handle, CURLOPT_FTPPORT, passive ? nullptr : "-");
}

} // namespace

// --- Connect and close ---------------------------------------------------------------

bool FtpConnect(std::string_view address, std::string_view user, std::string_view password,
    std::string_view directory, const FtpAbortCheck& aborted)
{
    FtpSession& session = Session();
    std::lock_guard guard(session.Lock);
    EndSession(session);
    // Without libcurl the link fails as for a server that cannot be reached,
    // the reason naming the library.
    std::string unavailable;
    if (GetCurl(&unavailable) == nullptr) {
        session.LastReply.assign(std::string_view(unavailable).substr(0, kMaxReplyText));
        return false;
    }

    const size_t colon = address.find(':');
    const std::string host(address.substr(0, colon));
    uint32_t port = kDefaultFtpPort;
    if (colon != std::string_view::npos) {
        port = 0;
        for (const char c : address.substr(colon + 1)) {
            if (!IsDigit(c) || port > 65535)
                break;
            port = port * 10 + static_cast<uint32_t>(c - '0');
        }
    }
    const std::optional<uint32_t> resolved = TDeviceNet::Resolve(host);
    if (!resolved || port == 0 || port > 65535 || HasLineEnd(user) || HasLineEnd(password)
        || HasLineEnd(directory)) {
        session.LastReply = "Host not found";
        return false;
    }
    in_addr ip {};
    ip.s_addr = *resolved;
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &ip, dotted, sizeof dotted);

    session.Handle = MakeHandle(session, user, password);
    session.Multi = Curl().multi_init();
    if (session.Handle == nullptr || session.Multi == nullptr) {
        EndSession(session);
        return false;
    }
    Curl().multi_setopt(session.Multi, CURLMOPT_MAXCONNECTS, 1L);
    session.Base = std::string("ftp://") + dotted + ":" + std::to_string(port) + "/";
    // The log-in alone: the root URL with no body changes no folder.
    Curl().easy_setopt(session.Handle, CURLOPT_URL, session.Base.c_str());
    Curl().easy_setopt(session.Handle, CURLOPT_NOBODY, 1L);
    if (!Perform(session, aborted)) {
        EndSession(session);
        return false;
    }
    if (!directory.empty()) {
        // A start directory that the server refuses leaves the log-in folder.
        std::string url = session.Base + EscapePath(session.Handle, directory);
        if (!url.ends_with('/'))
            url += '/';
        Curl().easy_setopt(session.Handle, CURLOPT_URL, url.c_str());
        if (Perform(session, aborted))
            session.Directory.assign(directory);
    }
    Curl().easy_setopt(session.Handle, CURLOPT_NOBODY, 0L);
    return true;
}

void FtpClose()
{
    FtpSession& session = Session();
    std::lock_guard guard(session.Lock);
    EndSession(session);
}

bool FtpIsConnected()
{
    FtpSession& session = Session();
    std::lock_guard guard(session.Lock);
    return session.Handle != nullptr;
}

std::string FtpGetLastReply()
{
    FtpSession& session = Session();
    std::lock_guard guard(session.Lock);
    return session.LastReply;
}

// --- Retrieve and store -------------------------------------------------------------

bool FtpRetrieve(std::string_view remote, std::wstring_view localTemporary, bool passive,
    const FtpAbortCheck& aborted)
{
    FtpSession& session = Session();
    std::lock_guard guard(session.Lock);
    if (session.Handle == nullptr || remote.empty() || HasLineEnd(remote))
        return false;
    Platform::Result<Platform::File> file = Platform::File::Open(localTemporary, Platform::FileAccess::Write,
        Platform::FileShare::Read, Platform::FileDisposition::CreateAlways);
    if (!file)
        return false;
    const std::string url = RemoteUrl(session, remote);
    Curl().easy_setopt(session.Handle, CURLOPT_URL, url.c_str());
    Curl().easy_setopt(session.Handle, CURLOPT_UPLOAD, 0L);
    SetDataConnection(session.Handle, passive);
    session.Local = &file.Value();
    bool done = Perform(session, aborted);
    session.Local = nullptr;
    if (!file->Close())
        done = false;
    if (!done)
        (void)Platform::DeleteFile(localTemporary);
    return done;
}

bool FtpStore(std::wstring_view local, std::string_view remote, bool passive, const FtpAbortCheck& aborted)
{
    FtpSession& session = Session();
    std::lock_guard guard(session.Lock);
    if (session.Handle == nullptr || remote.empty() || HasLineEnd(remote))
        return false;
    Platform::Result<Platform::File> file = Platform::File::Open(
        local, Platform::FileAccess::Read, Platform::FileShare::Read, Platform::FileDisposition::OpenExisting);
    if (!file)
        return false;
    Platform::Result<uint64_t> length = file->GetLength();
    if (!length)
        return false;
    const std::string url = RemoteUrl(session, remote);
    Curl().easy_setopt(session.Handle, CURLOPT_URL, url.c_str());
    Curl().easy_setopt(session.Handle, CURLOPT_UPLOAD, 1L);
    Curl().easy_setopt(session.Handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(length.Value()));
    SetDataConnection(session.Handle, passive);
    session.Local = &file.Value();
    const bool done = Perform(session, aborted);
    session.Local = nullptr;
    Curl().easy_setopt(session.Handle, CURLOPT_UPLOAD, 0L);
    return done;
}
