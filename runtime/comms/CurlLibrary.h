// libcurl, bound when the first FTP link opens.
//
// Only the FTP client uses libcurl, and libcurl brings some thirty libraries
// with it (TLS, directory services, secure shell, Kerberos...). Linking it
// would make every start of the runtime, the agent and the test programs
// load them before main; so the client asks for the entries here, and the
// library is opened by its soname on the first ask. Its headers stay what
// the client is compiled against.
//
// Once opened it stays loaded for the life of the process (libcurl's global
// state is set up once and never torn down). Thread-safe.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

// The libcurl functions the client calls, under their names without "curl_".
#define VEK_CURL_FUNCTIONS(X)                                                                                \
    X(easy_cleanup)                                                                                          \
    X(easy_escape)                                                                                           \
    X(easy_init)                                                                                             \
    X(easy_setopt)                                                                                           \
    X(easy_strerror)                                                                                         \
    X(free)                                                                                                  \
    X(global_init)                                                                                           \
    X(multi_add_handle)                                                                                      \
    X(multi_cleanup)                                                                                         \
    X(multi_info_read)                                                                                       \
    X(multi_init)                                                                                            \
    X(multi_perform)                                                                                         \
    X(multi_poll)                                                                                            \
    X(multi_remove_handle)                                                                                   \
    X(multi_setopt)

struct CurlEntries {
#define VEK_CURL_ENTRY(name) decltype(&::curl_##name) name = nullptr;
    VEK_CURL_FUNCTIONS(VEK_CURL_ENTRY)
#undef VEK_CURL_ENTRY
};

// The library "libcurl.so.4".
inline constexpr const char* kCurlSoname = "libcurl.so.4";

// Opens the library fileName and binds every entry. Nothing, with the reason
// in error (the library's name and the loader's message, or the function
// that is missing), when the library cannot be opened or lacks a function;
// a library that was opened stays loaded either way.
[[nodiscard]] std::optional<CurlEntries> BindCurl(const char* fileName, std::string& error);

// libcurl's entries, bound and globally initialised on the first call, or
// null when the library is not available (the reason then in *error). The
// answer of the first call is kept.
[[nodiscard]] const CurlEntries* GetCurl(std::string* error = nullptr);
