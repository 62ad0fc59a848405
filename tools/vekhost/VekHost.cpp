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
//            pty-open:PATH, tcp-listen:PORT, tcp-connect:HOST:PORT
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
// Output, one line each: "ready <port or path>", "request <CMD> <seq>
// <length>", and a last line of counts. Exit status 0 when everything was
// answered as expected.
#include "HostLink.h"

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
    int IdleMs = 20000;
};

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

private:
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

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: vekhost --link LINK [--ids H,G,T,TG] [--serve N --answers SCRIPT [--quiet]] "
                             "[--await-hello] [--hammer N [--repeat-every K]] [--requests LIST] "
                             "[--transfer BYTES:BLOCK] [--idle-ms MS]\n");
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
    return 0;
}
