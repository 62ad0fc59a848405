// vekhost: a host of our own that speaks the host protocol to a terminal
// over UDP on loopback, over a pseudo-terminal, or over a TCP stream of
// records. The agent's end-to-end tests and the link benchmark talk to it.
//
// Usage: vekhost --link LINK [--ids HOSTID,HOSTGROUP,TERMID,TERMGROUP]
//                [--serve N --answers SCRIPT] [--await-hello]
//                [--hammer N [--repeat-every K]] [--requests LIST]
//                [--transfer BYTES:BLOCK] [--idle-ms MS]
//   LINK     udp:LOCALPORT[:HOST:PORT] (without the peer: whoever speaks
//            first), pty (makes a pseudo-terminal; its path is told),
//            pty-open:PATH, tcp-listen:PORT, tcp-connect:HOST:PORT,
//            tcp-bytes-listen:PORT (frames as plain bytes, as on a line)
//   --serve N       answers N requests of the terminal, then ends
//   --answers S     how: one item per request, comma-separated, the last one
//                   repeated; an item is answers joined by "+" ("BS+BS+AK"),
//                   or "--" for silence. Default "AK".
//   --quiet         serves without a line per request (a reader that only
//                   looks at the end would otherwise stall the host)
//   --await-hello   first waits for one request of the terminal and answers
//                   it "AK" (a terminal on a TCP link connects by sending)
//   --hammer N      sends N requests "RQ" with the data "<n>", each waiting
//                   for its answer "DA" "re:<n>"; "BS" and silence make it
//                   send the same frame again
//   --repeat-every K  sends every K-th request a second time after its
//                   answer came (an answer lost on the way, as the terminal
//                   sees it) and expects the same command back
//   --requests L    sends the requests of L one after another, each waiting
//                   for its answer (sent again on "BS" and silence): L is
//                   comma-separated items CMD or CMD:DATA; one line
//                   "answer <CMD>" each ("answer --" when none came)
//   --transfer B:S  sends B bytes in requests "FD" of S bytes each, each
//                   waiting for its answer
//   --script FILE   runs the file's lines one after another (data in
//                   them and in the output: bytes outside '!'..'~' and '%'
//                   itself as %XX):
//                   send CMD [DATA]   a request; "answer CMD DATA"
//                   push FILE NAME BLOCK [ok|badseq|badsize|stop:N]
//                       sends a host file to the terminal as NAME in blocks
//                       "TF" of BLOCK file bytes: "#F|size|NAME|", "#0|".. and
//                       "#L|size|NAME" (one "#S|size|NAME|" block when it
//                       fits); badseq skips a sequence character, badsize
//                       announces one byte more, stop:N ends after N blocks;
//                       "push CMD TEXT bytes=B micros=M" (the answer that
//                       ended it)
//                   pull PATH NAME COUNT FOLDER [MODE]
//                       asks for files ("FR" PATH|NAME[|MODE]) and takes
//                       COUNT files sent as blocks "TF" into the host folder;
//                       "answer CMD DATA", then "file NAME SIZE" for each and
//                       "pull done bytes=B micros=M" (or "pull failed")
//                   expect            the terminal's next request, answered
//                                     "AK": "request CMD DATA"

// Output, one line each: "ready <port or path>", "request <CMD> <seq>
// <length>", and a last line of counts. Exit status 0 when everything was
// answered as expected.
#include "HostLink.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace VekHost;

struct Options {
    std::string Link;
    int Ids[4] = { 1, 2, 3, 4 };
    long Serve = -1;
    std::vector<std::vector<std::string>> Answers { { "AK" } };
    bool AwaitHello = false;
    bool Quiet = false;
    long Hammer = -1;
    long RepeatEvery = 0;
    std::vector<std::string> Requests;
    long TransferBytes = -1;
    long TransferBlock = 512;
    std::string Script;
    int IdleMs = 20000;
};

// Requests of the terminal kept while the host waits for an answer.
constexpr size_t kMaxHeldRequests = 64;

bool IsAnswer(const std::string& command)
{
    return command == "AK" || command == "NK" || command == "BS" || command == "RJ" || command == "RD";
}

class Host {
public:
    Host(std::unique_ptr<Link> link, const Options& options)
        : m_link(std::move(link))
        , m_options(options)
        , m_own(HexPair(options.Ids[1]) + HexPair(options.Ids[0]))
        , m_terminal(HexPair(options.Ids[3]) + HexPair(options.Ids[2]))
    {
    }

    // Answers count requests as the script says; false when the line failed
    // or went quiet.
    bool Serve(long count, bool quiet = false)
    {
        for (long served = 0; served < count;) {
            Frame request;
            if (!NextFrame(request, m_options.IdleMs))
                return false;
            if (IsAnswer(request.Command))
                continue;
            if (!quiet)
                std::printf("request %s %c %zu\n", request.Command.c_str(), request.Sequence, request.Data.size());
            const auto& item = m_options.Answers[std::min<size_t>(static_cast<size_t>(served), m_options.Answers.size() - 1)];
            for (const std::string& answer : item)
                if (answer != "--")
                    Answer(request, answer);
            ++served;
        }
        std::fflush(stdout);
        return true;
    }

    // One request, sent again on "BS" or silence until its answer comes:
    // the answer, or none when the line failed.
    // Data answers (dataAnswer) count as answers beside the acknowledgements.
    bool Exchange(const std::string& command, const std::string& data, Frame& answer,
        const std::string& dataAnswer = "")
    {
        Frame request = MakeRequest(command, data);
        const std::vector<uint8_t> bytes = EncodeFrame(request);
        // The terminal's own requests that come meanwhile wait for NextRequest
        // (scripts); otherwise they are passed over.
        std::vector<Frame> held;
        struct Restore {
            std::vector<Frame>& Held;
            std::vector<Frame>& Pending;
            ~Restore() { Pending.insert(Pending.begin(), Held.begin(), Held.end()); }
        } restore { held, m_pending };
        int silences = 0;
        int busy = 0;
        while (silences < 5 && busy < 5000) {
            if (!m_link->Send(bytes))
                return false;
            for (;;) {
                if (!NextFrame(answer, 1500)) {
                    ++silences; // send again
                    break;
                }
                const bool isAnswer = IsAnswer(answer.Command) || (!dataAnswer.empty() && answer.Command == dataAnswer);
                if (!isAnswer && m_keepRequests && held.size() < kMaxHeldRequests) {
                    held.push_back(answer);
                    continue;
                }
                if (!isAnswer || (answer.Sequence != request.Sequence && answer.Sequence != '?'))
                    continue; // not ours
                if (answer.Command == "BS") {
                    // The terminal is still busy with the last request: a
                    // moment, then the same frame again.
                    ++busy;
                    ++m_busy;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    break;
                }
                return true;
            }
        }
        return false;
    }

    long m_busy = 0;

    // Sends a frame again (its answer was lost, as the terminal sees it): the
    // answer's command.
    bool Repeat(const Frame& request, Frame& answer)
    {
        if (!m_link->Send(EncodeFrame(request)))
            return false;
        return NextFrame(answer, 5000);
    }

    Frame MakeRequest(const std::string& command, const std::string& data)
    {
        Frame frame;
        frame.Destination = m_terminal;
        frame.Source = m_own;
        frame.Command = command;
        frame.Sequence = m_sequence;
        frame.Data = data;
        m_sequence = m_sequence == '?' || m_sequence == '9' ? '0' : static_cast<char>(m_sequence + 1);
        m_last = frame;
        return frame;
    }
    const Frame& LastRequest() const { return m_last; }

    // The terminal's next request, answered with answer ("AK"); a request
    // sent again (its answer was late) is answered again and passed over.
    // False when none came within timeoutMs.
    bool NextRequest(Frame& request, int timeoutMs, const std::string& answer = "AK")
    {
        for (;;) {
            if (!NextFrame(request, timeoutMs))
                return false;
            if (IsAnswer(request.Command))
                continue;
            Answer(request, answer);
            const bool repeated = m_served && request.Sequence == m_lastServed.Sequence
                && request.Command == m_lastServed.Command && request.Data == m_lastServed.Data;
            m_lastServed = request;
            m_served = true;
            if (!repeated)
                return true;
        }
    }

    // Requests of the terminal that come during an exchange are kept for
    // NextRequest (a script reads them) rather than passed over.
    void KeepRequests() { m_keepRequests = true; }

private:
    Frame m_lastServed;
    bool m_served = false;
    bool m_keepRequests = false;

    void Answer(const Frame& request, const std::string& command)
    {
        Frame answer;
        answer.Destination = request.Source;
        answer.Source = m_own;
        answer.Command = command;
        answer.Sequence = request.Sequence;
        m_link->Send(EncodeFrame(answer));
    }

    // The next frame for this host, waiting up to timeoutMs (real time).
    bool NextFrame(Frame& frame, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_pending.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return false;
            if (!m_link->Receive(m_pending, static_cast<int>(left)))
                return false;
        }
        frame = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        return true;
    }

    std::unique_ptr<Link> m_link;
    const Options& m_options;
    std::string m_own;
    std::string m_terminal;
    char m_sequence = '?';
    Frame m_last;
    std::vector<Frame> m_pending;
};

std::vector<std::vector<std::string>> ParseAnswers(const std::string& text)
{
    std::vector<std::vector<std::string>> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma - start);
        std::vector<std::string> answers;
        for (size_t at = 0; at <= item.size();) {
            const size_t plus = item.find('+', at);
            answers.push_back(item.substr(at, plus - at));
            if (plus == std::string::npos)
                break;
            at = plus + 1;
        }
        items.push_back(answers);
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option == "--quiet") {
            options.Quiet = true;
            continue;
        }
        if (!value && option != "--await-hello")
            return false;
        if (option == "--link") {
            options.Link = value;
        } else if (option == "--ids") {
            if (std::sscanf(value, "%d,%d,%d,%d", &options.Ids[0], &options.Ids[1], &options.Ids[2], &options.Ids[3]) != 4)
                return false;
        } else if (option == "--serve") {
            options.Serve = std::strtol(value, nullptr, 10);
        } else if (option == "--answers") {
            options.Answers = ParseAnswers(value);
        } else if (option == "--await-hello") {
            options.AwaitHello = true;
            continue;
        } else if (option == "--hammer") {
            options.Hammer = std::strtol(value, nullptr, 10);
        } else if (option == "--requests") {
            for (const std::vector<std::string>& item : ParseAnswers(value))
                options.Requests.push_back(item.front());
        } else if (option == "--repeat-every") {
            options.RepeatEvery = std::strtol(value, nullptr, 10);
        } else if (option == "--transfer") {
            if (std::sscanf(value, "%ld:%ld", &options.TransferBytes, &options.TransferBlock) != 2
                || options.TransferBlock <= 0)
                return false;
        } else if (option == "--script") {
            options.Script = value;
        } else if (option == "--idle-ms") {
            options.IdleMs = static_cast<int>(std::strtol(value, nullptr, 10));
        } else {
            return false;
        }
        ++i;
    }
    return !options.Link.empty();
}

int Hammer(Host& host, const Options& options)
{
    long good = 0;
    long wrong = 0;
    long repeats = 0;
    for (long n = 0; n < options.Hammer; ++n) {
        const std::string data = std::to_string(n);
        Frame answer;
        if (!host.Exchange("RQ", data, answer, "DA")) {
            ++wrong;
            break;
        }
        if (answer.Command == "DA" && answer.Data == "re:" + data)
            ++good;
        else
            ++wrong;
        // (the first request carries "?", which no terminal can tell from a new session's first)
        if (options.RepeatEvery > 0 && n > 0 && n % options.RepeatEvery == 0) {
            Frame again;
            if (host.Repeat(host.LastRequest(), again) && again.Command == answer.Command)
                ++repeats;
            else
                ++wrong;
        }
    }
    std::printf("hammer requests=%ld good=%ld wrong=%ld busy=%ld repeats=%ld\n", options.Hammer, good, wrong,
        host.m_busy, repeats);
    return wrong == 0 && good == options.Hammer ? 0 : 1;
}

int Requests(Host& host, const Options& options)
{
    for (const std::string& item : options.Requests) {
        const size_t colon = item.find(':');
        Frame answer;
        const bool answered = host.Exchange(item.substr(0, colon),
            colon == std::string::npos ? std::string() : item.substr(colon + 1), answer);
        std::printf("answer %s\n", answered ? answer.Command.c_str() : "--");
    }
    std::fflush(stdout);
    return 0;
}

int Transfer(Host& host, const Options& options)
{
    std::string block(static_cast<size_t>(options.TransferBlock), '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7 + 1); // control bytes too: the escaping is paid for
    const long blocks = (options.TransferBytes + options.TransferBlock - 1) / options.TransferBlock;
    const auto start = std::chrono::steady_clock::now();
    long done = 0;
    for (; done < blocks; ++done) {
        Frame answer;
        if (!host.Exchange("FD", block, answer) || answer.Command != "AK")
            break;
    }
    const auto micros
        = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("transfer bytes=%ld blocks=%ld done=%ld micros=%lld busy=%ld\n", blocks * options.TransferBlock,
        blocks, done, static_cast<long long>(micros), host.m_busy);
    return done == blocks ? 0 : 1;
}


// Script data: bytes outside '!'..'~', and '%' itself, as %XX.
std::string Unescape(const std::string& text)
{
    std::string bytes;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[at + 1]))
            && std::isxdigit(static_cast<unsigned char>(text[at + 2]))) {
            bytes.push_back(static_cast<char>(std::stoi(text.substr(at + 1, 2), nullptr, 16)));
            at += 2;
        } else {
            bytes.push_back(text[at]);
        }
    }
    return bytes;
}

std::string Escape(const std::string& bytes)
{
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > ' ' && byte < 0x7F && c != '%') {
            text.push_back(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            text += hex;
        }
    }
    return text;
}

long long MicrosSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

// push FILE NAME BLOCK [MODE]
void Push(Host& host, const std::vector<std::string>& words)
{
    if (words.size() < 4) {
        std::printf("push usage\n");
        return;
    }
    std::FILE* file = std::fopen(words[1].c_str(), "rb");
    std::string content;
    if (file) {
        char buffer[65536];
        for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            content.append(buffer, read);
        std::fclose(file);
    }
    const std::string name = Unescape(words[2]);
    const size_t block = static_cast<size_t>(std::max(1L, std::strtol(words[3].c_str(), nullptr, 10)));
    const std::string mode = words.size() > 4 ? words[4] : "ok";
    const long stopAfter = mode.rfind("stop:", 0) == 0 ? std::strtol(mode.c_str() + 5, nullptr, 10) : -1;
    const size_t announced = content.size() + (mode == "badsize" ? 1 : 0);
    const auto start = std::chrono::steady_clock::now();
    Frame answer;
    auto exchange = [&](const std::string& data) {
        if (!host.Exchange("TF", data, answer))
            answer.Command = "--";
        return answer.Command == "AK";
    };
    auto report = [&](size_t bytes) {
        std::printf("push %s %s bytes=%zu micros=%lld\n", answer.Command.c_str(), Escape(answer.Data).c_str(), bytes,
            MicrosSince(start));
    };
    const std::string head = std::to_string(announced) + "|" + name;
    if (content.size() <= block && mode != "badseq" && stopAfter < 0) {
        exchange("#S|" + head + "|" + content);
        return report(content.size());
    }
    if (!exchange("#F|" + head + "|" + content.substr(0, std::min(block, content.size()))))
        return report(0);
    long sent = 1;
    char sequence = '0';
    size_t at = std::min(block, content.size());
    while (at < content.size()) {
        if (stopAfter >= 0 && sent >= stopAfter)
            return report(at);
        if (mode == "badseq" && sent == 2)
            sequence = sequence == '9' ? '0' : static_cast<char>(sequence + 1);
        const std::string piece = content.substr(at, block);
        if (!exchange(std::string("#") + sequence + "|" + piece))
            return report(at);
        sequence = sequence == '9' ? '0' : static_cast<char>(sequence + 1);
        at += piece.size();
        ++sent;
    }
    exchange("#L|" + head);
    report(content.size());
}

// pull PATH NAME COUNT FOLDER [MODE]
void Pull(Host& host, const std::vector<std::string>& words, int idleMs)
{
    if (words.size() < 5) {
        std::printf("pull usage\n");
        return;
    }
    std::string request = Unescape(words[1]) + "|" + Unescape(words[2]);
    if (words.size() > 5)
        request += "|" + words[5];
    const long count = std::strtol(words[3].c_str(), nullptr, 10);
    const std::string folder = words[4];
    const auto start = std::chrono::steady_clock::now();
    Frame answer;
    if (!host.Exchange("FR", request, answer)) {
        std::printf("answer --\n");
        return;
    }
    std::printf("answer %s %s\n", answer.Command.c_str(), Escape(answer.Data).c_str());
    std::fflush(stdout);
    if (answer.Command != "AK")
        return;
    size_t total = 0;
    std::FILE* out = nullptr;
    std::string current;
    for (long files = 0; files < count;) {
        Frame block;
        if (!host.NextRequest(block, idleMs)) {
            if (out)
                std::fclose(out);
            std::printf("pull failed\n");
            return;
        }
        if (block.Command != "TF" || block.Data.size() < 3 || block.Data[0] != '#')
            continue;
        const char kind = block.Data[1];
        if (kind == 'F' || kind == 'S' || kind == 'L') {
            const size_t sizeEnd = block.Data.find('|', 3);
            const size_t nameEnd = sizeEnd == std::string::npos ? std::string::npos : block.Data.find('|', sizeEnd + 1);
            const std::string name = sizeEnd == std::string::npos
                ? std::string()
                : block.Data.substr(sizeEnd + 1, nameEnd == std::string::npos ? std::string::npos : nameEnd - sizeEnd - 1);
            if (kind != 'L') {
                if (out)
                    std::fclose(out);
                current = name;
                out = std::fopen((folder + "/" + name).c_str(), "wb");
                if (nameEnd != std::string::npos && out)
                    std::fwrite(block.Data.data() + nameEnd + 1, 1, block.Data.size() - nameEnd - 1, out);
            }
            if (kind != 'F') {
                long size = 0;
                if (out) {
                    size = std::ftell(out);
                    std::fclose(out);
                    out = nullptr;
                }
                std::printf("file %s %ld\n", Escape(current).c_str(), size);
                total += static_cast<size_t>(size);
                ++files;
            }
        } else if (out) {
            std::fwrite(block.Data.data() + 3, 1, block.Data.size() - 3, out);
        }
    }
    std::printf("pull done bytes=%zu micros=%lld\n", total, MicrosSince(start));
}

int RunScript(Host& host, const std::string& script)
{
    host.KeepRequests();
    std::FILE* file = std::fopen(script.c_str(), "r");
    if (!file)
        return 2;
    char line[4096];
    while (std::fgets(line, sizeof line, file)) {
        std::vector<std::string> words;
        for (char* word = std::strtok(line, " \t\r\n"); word; word = std::strtok(nullptr, " \t\r\n"))
            words.emplace_back(word);
        if (words.empty())
            continue;
        if (words[0] == "send" && words.size() > 1) {
            Frame answer;
            const bool answered = host.Exchange(words[1], words.size() > 2 ? Unescape(words[2]) : "", answer);
            std::printf("answer %s %s\n", answered ? answer.Command.c_str() : "--", Escape(answer.Data).c_str());
        } else if (words[0] == "push") {
            Push(host, words);
        } else if (words[0] == "pull") {
            Pull(host, words, 20000);
        } else if (words[0] == "expect") {
            Frame request;
            if (host.NextRequest(request, 20000))
                std::printf("request %s %s\n", request.Command.c_str(), Escape(request.Data).c_str());
            else
                std::printf("request --\n");
        }
        std::fflush(stdout);
    }
    std::fclose(file);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: vekhost --link LINK [--ids H,G,T,TG] [--serve N --answers SCRIPT [--quiet]] "
                             "[--await-hello] [--hammer N [--repeat-every K]] [--requests LIST] "
                             "[--transfer BYTES:BLOCK] [--script FILE] [--idle-ms MS]\n");
        return 2;
    }
    std::unique_ptr<Link> link = OpenLink(options.Link);
    if (!link)
        return 2;
    std::printf("ready %s\n", link->Describe().c_str());
    std::fflush(stdout);
    Host host(std::move(link), options);
    if (options.AwaitHello && !host.Serve(1, true))
        return 1;
    if (options.Serve >= 0) {
        const bool served = host.Serve(options.Serve, options.Quiet);
        std::printf("served %s\n", served ? "all" : "not all");
        return served ? 0 : 1;
    }
    if (options.Hammer >= 0)
        return Hammer(host, options);
    if (!options.Requests.empty())
        return Requests(host, options);
    if (options.TransferBytes >= 0)
        return Transfer(host, options);
    if (!options.Script.empty())
        return RunScript(host, options.Script);
    return 0;
}
