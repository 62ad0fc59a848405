// vekcrash: the writer that crash-check.sh kills.
//
//   vekcrash setup <kind> <root>        the starting files
//   vekcrash run <kind> <root> <seed>   12 writes; with a seed other than 0
//                                       it kills itself (SIGKILL) at a
//                                       file-system call picked from the
//                                       seed, partway through a write when
//                                       that call is a write
//   vekcrash loop <kind> <root> <seed>  writes until it is killed from
//                                       outside; "<root>/writing" appears
//                                       when the first write begins
//   vekcrash finish <kind> <root>       one write that is not killed: it
//                                       removes what killed ones left behind
//   vekcrash check <kind> <root>        exit 1, with the reason, when the
//                                       files are torn, short or mixed;
//                                       "rolled back" on the output when a
//                                       data file's journal was there
//   vekcrash leftovers <kind> <root>    exit 1 when temporaries of ended
//                                       writers or journals are still there
//
// Kinds (CrashWriters.h): sort, insert, vek, registry, cfg, receive, append,
// zip. "vek" has no writes of its own: the script starts the runtime on the
// root that setup made.
//
// Divisions: the kill; texts of a write; the commands.
#include "CrashWriters.h"

#include "foundation/TException.h"
#include "platform/FileCalls.h"
#include "platform/TerminalRoot.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace CrashCheck {

// --- Texts of a write -------------------------------------------------------------

std::string WriteText(int64_t n, size_t longest)
{
    std::string text = std::to_string(n) + ":";
    const size_t length = static_cast<size_t>(n % 50) * (longest / 50);
    uint64_t state = static_cast<uint64_t>(n);
    for (size_t i = 0; i < length; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        text += static_cast<char>('a' + (state >> 33) % 26);
    }
    return text;
}

int64_t WriteNumberOf(const std::string& text, size_t longest)
{
    const size_t colon = text.find(':');
    if (colon == 0 || colon > 18 || text.find_first_not_of("0123456789") != colon)
        return -1;
    const int64_t n = std::strtoll(text.c_str(), nullptr, 10);
    return text == WriteText(n, longest) ? n : -1;
}

bool ReadHostFile(const std::filesystem::path& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace CrashCheck

namespace {

using CrashCheck::Writer;

constexpr int kWrites = 12;

// --- The kill -------------------------------------------------------------------

std::mt19937_64 g_random;
uint32_t g_killAt = 0; // the file-system call that kills; 0: none
uint32_t g_calls = 0;

[[noreturn]] void Die()
{
    ::raise(SIGKILL);
    std::abort();
}

// Counts the call; true when it is the one that kills.
bool KillsNow()
{
    return g_killAt != 0 && ++g_calls == g_killAt;
}

// Before or after the call, as the seed says.
void MaybeDie(bool after)
{
    if (after == (g_random() % 2 == 0))
        Die();
}

int64_t KillingWrite(int fd, const void* buffer, size_t count)
{
    if (KillsNow()) {
        const size_t part = count == 0 ? 0 : static_cast<size_t>(g_random() % count);
        if (part != 0) {
            const ssize_t written = ::write(fd, buffer, part); // as far as it gets
            static_cast<void>(written);
        }
        Die();
    }
    return ::write(fd, buffer, count);
}

int KillingFsync(int fd)
{
    if (!KillsNow())
        return ::fsync(fd);
    MaybeDie(false);
    static_cast<void>(::fsync(fd));
    Die();
}

int KillingRename(const char* from, const char* to, unsigned flags)
{
    if (!KillsNow())
        return Platform::GetSystemFileCalls().Rename(from, to, flags);
    MaybeDie(false);
    static_cast<void>(Platform::GetSystemFileCalls().Rename(from, to, flags));
    Die();
}

int KillingUnlink(const char* path)
{
    if (!KillsNow())
        return ::unlink(path);
    MaybeDie(false);
    static_cast<void>(::unlink(path));
    Die();
}

void ArmKill(const Writer& writer)
{
    g_killAt = 1 + static_cast<uint32_t>(g_random() % writer.KillCalls);
    Platform::FileCalls calls;
    calls.Write = &KillingWrite;
    calls.Fsync = &KillingFsync;
    calls.Rename = &KillingRename;
    calls.Unlink = &KillingUnlink;
    Platform::SetFileCalls(calls);
}

// --- The commands ---------------------------------------------------------------

std::vector<Writer> AllWriters()
{
    using namespace CrashCheck;
    return { SortWriter(), InsertWriter(), VekWriter(), RegistryWriter(), ConfigurationWriter(),
        ReceiveWriter(), AppendWriter(), PushWriter(), ZipWriter() };
}

int Usage()
{
    std::fprintf(stderr,
        "usage: vekcrash setup|run|loop|finish|check|leftovers <kind> <root> [seed]\n"
        "kinds: sort insert vek registry cfg receive append zip\n");
    return 2;
}

bool IsLeftover(const std::string& name)
{
    return name.find(".vekrep") != std::string::npos || name.find(":vekjournal") != std::string::npos;
}

int Run(const std::string& command, const Writer& writer, int argc, char** argv)
{
    if (command == "setup") {
        std::filesystem::create_directories(writer.Folder());
        writer.Setup();
        return 0;
    }
    if (command == "run" || command == "loop" || command == "finish") {
        if (writer.Write == nullptr) {
            std::fprintf(stderr, "%s: another program writes\n", writer.Kind);
            return 2;
        }
        if (command != "finish" && argc < 5)
            return Usage();
        const uint64_t seed = command == "finish" ? 0 : std::strtoull(argv[4], nullptr, 10);
        g_random.seed(seed);
        if (command == "run" && seed != 0)
            ArmKill(writer);
        if (command == "loop") {
            std::ofstream(Platform::GetTerminalRoot() / "writing") << "writing\n";
            for (int write = 0;; ++write)
                writer.Write(write, seed);
        }
        const int writes = command == "finish" ? 1 : kWrites;
        for (int write = 0; write < writes; ++write)
            writer.Write(write, seed);
        return 0;
    }
    if (command == "check") {
        std::string reason;
        bool rolledBack = false;
        const bool whole = writer.Check(reason, rolledBack);
        if (!whole)
            std::fprintf(stderr, "%s: %s\n", writer.Kind, reason.c_str());
        if (rolledBack)
            std::printf("rolled back\n");
        return whole ? 0 : 1;
    }
    if (command == "leftovers") {
        int found = 0;
        for (const auto& entry : std::filesystem::directory_iterator(writer.Folder())) {
            const std::string name = entry.path().filename().string();
            if (IsLeftover(name)) {
                std::fprintf(stderr, "%s: left behind: %s\n", writer.Kind, name.c_str());
                ++found;
            }
        }
        return found == 0 ? 0 : 1;
    }
    return Usage();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    const std::string command = argv[1];
    const std::string kind = argv[2];
    Platform::SetTerminalRoot(argv[3]);
    for (const Writer& writer : AllWriters()) {
        if (kind != writer.Kind)
            continue;
        try {
            return Run(command, writer, argc, argv);
        } catch (const TXCeptFile& error) {
            std::fprintf(stderr, "%s: file error %u\n", kind.c_str(), error.GetCode());
        } catch (const TException& error) {
            std::fprintf(stderr, "%s: runtime error %s\n", kind.c_str(), error.GetClassName());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", kind.c_str(), error.what());
        }
        return 2;
    }
    return Usage();
}
