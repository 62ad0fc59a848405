// The binding of libcurl (CurlLibrary.h).
#include "comms/CurlLibrary.h"

#include "platform/Library.h"

#include <dlfcn.h>

std::optional<CurlEntries> BindCurl(const char* fileName, std::string& error)
{
    void* library = Platform::OpenHostLibrary(fileName, error);
    if (library == nullptr)
        return std::nullopt;
    // Never closed: the entries are used for the life of the process, and
    // libcurl's global state, once set up, is never torn down.
    CurlEntries entries;
    std::string missing;
// Looks up each "curl_" symbol in turn. Only the first missing name is recorded, but the rest are
// still bound.
#define VEK_CURL_BIND(name)                                                                                  \
    entries.name = reinterpret_cast<decltype(entries.name)>(::dlsym(library, "curl_" #name));                \
    if (entries.name == nullptr && missing.empty())                                                          \
        missing = "curl_" #name;
    VEK_CURL_FUNCTIONS(VEK_CURL_BIND)
#undef VEK_CURL_BIND
    if (!missing.empty()) {
        error = std::string(fileName) + " has no function " + missing;
        return std::nullopt;
    }
    return entries;
}

namespace {

struct ProcessCurl {
    std::optional<CurlEntries> Entries;
    std::string Error;
};

ProcessCurl BindProcessCurl()
{
    ProcessCurl curl;
    curl.Entries = BindCurl(kCurlSoname, curl.Error);
    // global_init runs only when every entry was bound. If it fails, the entries are dropped and
    // the loader's reason is replaced by this message.
    if (curl.Entries && curl.Entries->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        curl.Entries.reset();
        curl.Error = std::string(kCurlSoname) + " cannot be initialised";
    }
    return curl;
}

} // namespace

const CurlEntries* GetCurl(std::string* error)
{
    // A function-local static, so the first call binds and initialises once, with thread-safe
    // initialisation under C++ rules. Every later call returns that same result, a failure
    // included.
    static const ProcessCurl curl = BindProcessCurl();
    if (!curl.Entries && error != nullptr)
        *error = curl.Error;
    return curl.Entries ? &*curl.Entries : nullptr;
}
