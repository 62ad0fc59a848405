// The runtime's FTP client: one control connection for the whole process,
// logged in by the FTP link device when it opens, over which the host
// command set fetches and sends whole files (libcurl does the protocol).
//
// Log-in: the greeting must be 220, "USER" (the name, or "anonymous") must
// be answered 331 and "PASS" (the password, or "user@example.com") 230; a
// server that lets the user in without a password is refused, as is any
// other reply. The start directory is changed to after the log-in when it
// is given; when the server refuses it, transfers stay in the log-in folder.
//
// Transfers: always in binary type (a server's ASCII default would turn the
// line ends of a binary file), on a data connection that the client opens
// ("PASV", connecting to the address the server names) or that the server
// opens to a port the client listens on ("PORT", accepted within 15 s). A
// transfer succeeds only when the data connection ended cleanly and the
// server's final reply reports completion (226 or 250): a download that the
// server aborts (426) or that ends short of its announced size fails. A
// fetched file goes to a temporary that the caller puts in place; it is
// removed when the transfer fails.
//
// Remote names are the server's: a name that begins with "/" is taken from
// the server's root, any other from the start directory; line ends in a name
// are refused, so no name adds a command of its own.
//
// The last reply text is the text of the last complete reply the server
// gave (without its code and line ends, at most 511 bytes): the network
// output instruction and the interpreter's error report show it.
//
// Threads: the link's owner (the communication thread) uses the client; the
// session is guarded by a lock, so a second thread waits. A transfer ends
// within about a second once its abort predicate answers true.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Answers true when the transfer under way is to stop.
using FtpAbortCheck = std::function<bool()>;

// Connects to address ("host" or "host:port", default port 21) and logs in;
// an earlier session is ended first. True when logged in.
[[nodiscard]] bool FtpConnect(std::string_view address, std::string_view user, std::string_view password,
    std::string_view directory, const FtpAbortCheck& aborted = {});

// Ends the session ("QUIT") and closes the control connection; nothing when
// none is open.
void FtpClose();

// True while a session is logged in.
[[nodiscard]] bool FtpIsConnected();

// Fetches remote into the terminal file localTemporary (created or emptied).
// True when the whole file arrived and the server confirmed it; otherwise
// the temporary is removed.
[[nodiscard]] bool FtpRetrieve(std::string_view remote, std::wstring_view localTemporary, bool passive,
    const FtpAbortCheck& aborted = {});

// Sends the terminal file local as remote. True when the whole file went and
// the server confirmed it.
[[nodiscard]] bool FtpStore(std::wstring_view local, std::string_view remote, bool passive,
    const FtpAbortCheck& aborted = {});

// The text of the server's last reply (ANSI, at most 511 bytes), or the
// client's own reason when no reply came.
[[nodiscard]] std::string FtpGetLastReply();
