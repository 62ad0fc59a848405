/*
 * Compiles a program line's text into a template once the text has been met twice, and finds the
 * template again by the text's hash or by program and line number. Compile splits the text on '|'
 * into tokens and marks each as an expression, a constant, or a mix of literal and reference
 * pieces with escapes decoded. ShareConstants then makes shared tokens for short constants, and
 * MakeViews builds the argument views, fill steps and bind tokens a direct runner uses. Find keeps
 * the table by hash, and FindLine puts a cache by program and line in front of it, which Drop
 * empties whenever a template leaves the table.
 */
#include "interpreter/TVekLineTemplates.h"

#include "interpreter/TVekToken.h"
#include "interpreter/TVekTokenList.h"

#include "foundation/TVekVariableTable.h"

#include <cstring>
#include <functional>
#include <utility>

namespace {

constexpr char kCommentToken[] = "**";

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsCapital(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(uint8_t c) { return c >= 'a' && c <= 'z'; }

// True when a reference name may name a variable at some time: a numbered
// or local name, or a field name. Every other name fails every look-up, so
// its "&" is a plain byte of the template.
bool MayResolve(const uint8_t* name, uint32_t length)
{
    // A five-byte name counts only as two capitals then '0'. Any other length needs a digit second
    // and a digit or letter first, so a name "12" may resolve while "ab" never does.
    if (length == 5)
        return IsCapital(name[0]) && IsCapital(name[1]) && name[2] == '0';
    return IsDigit(name[1]) && (IsDigit(name[0]) || IsCapital(name[0]) || IsLower(name[0]));
}

// The pieces of a token of n raw bytes, in the order of the tokenizer's walk
// taken with every reference that may resolve as found.
void CompilePieces(TVekLineTemplates::Template& line, TVekLineTemplates::Token& token)
{
    const auto* data = reinterpret_cast<const uint8_t*>(line.Text.data() + token.Start);
    const uint32_t n = token.Length;
    token.FirstPiece = static_cast<uint32_t>(line.Pieces.size());
    // Returns the literal piece to grow. A new piece starts when the token has none yet or the
    // last piece is a reference, so literals and references alternate.
    auto literal = [&]() -> TVekLineTemplates::Piece& {
        if (line.Pieces.size() == token.FirstPiece || line.Pieces.back().Reference) {
            TVekLineTemplates::Piece piece;
            piece.Offset = static_cast<uint32_t>(line.Decoded.size());
            line.Pieces.push_back(piece);
        }
        return line.Pieces.back();
    };
    uint32_t i = 0;
    while (i < n) {
        const uint8_t c = data[i];
        // A '&' needs at least two more bytes to start a reference, and one whose name may not
        // resolve is copied as a plain byte. If the name read is "12", "AB&12x" gives literal
        // "AB", a reference to "12", and literal "x".
        if (c == '&' && i + 2 < n) {
            const uint32_t nameLength = TVekToken::ReferenceNameLength(data, n, i);
            if (MayResolve(data + i + 1, nameLength)) {
                TVekLineTemplates::Piece piece;
                piece.Offset = i;
                piece.Length = nameLength;
                piece.Reference = true;
                uint32_t number = 0;
                const std::string_view name(reinterpret_cast<const char*>(data + i + 1), nameLength);
                // TVekVariableTable decides between numbered and local, never both; a field name
                // is neither, which MakeViews later refuses.
                piece.Numbered = TVekVariableTable::PlainNumber(name, number);
                piece.Local = !piece.Numbered && TVekVariableTable::LocalNumber(name, number);
                piece.Number = static_cast<uint16_t>(number);
                line.Pieces.push_back(piece);
                ++token.References;
                i += 1 + nameLength;
                continue;
            }
        } else if (c == '\\') {
            // A decoded escape consumes three raw bytes and adds one decoded byte; a failed decode
            // leaves the backslash as a plain byte.
            if (const int byte = TVekToken::DecodeEscape(data, n, i); byte >= 0) {
                literal().Length += 1;
                line.Decoded.push_back(static_cast<char>(byte));
                i += 3;
                continue;
            }
        }
        literal().Length += 1;
        line.Decoded.push_back(static_cast<char>(c));
        ++i;
    }
    token.PieceCount = static_cast<uint32_t>(line.Pieces.size()) - token.FirstPiece;
}

// Keeps the short constant tokens of line whole (the comment token of a
// line that is no instruction), each pointing at its memo, and lists what
// the token list shows.
// The views of a line's tokens for a direct runner: a constant views its
// raw bytes and keeps its memo; every other token is filled on each run, by
// the line's fill steps.
void MakeViews(TVekLineTemplates::Template& line)
{
    using Step = TVekLineTemplates::Template::FillStep;
    // Views are built only for lines a direct runner can fill from steps alone; otherwise Viewable
    // stays false and the line goes the plain way.
    if (line.Comment || line.Tokens.size() > TVekLineTemplates::kMaxViews)
        return;
    uint32_t references = 0;
    for (const TVekLineTemplates::Token& token : line.Tokens) {
        if (token.Expression)
            return;
        references += token.References;
    }
    if (references > TVekLineTemplates::kMaxViewedReferences)
        return;
    for (size_t i = 0; i < line.Tokens.size(); ++i) {
        TVekLineTemplates::Token& token = line.Tokens[i];
        // One view is pushed per token, so Views[i] stays token i's view, which the bind tokens
        // below read.
        if (token.Untouched) {
            line.Views.push_back(TVekArgView{
                std::string_view(line.Text.data() + token.Start, token.Length), &token.Memo, nullptr, {}});
            continue;
        }
        line.Views.push_back(TVekArgView{{}, nullptr, &token.Memo, {}});
        // A step is cut at each reference and holds the literal before it: "AB&12x" gives a step
        // of "AB" with the reference, then a step of "x" alone.
        Step step;
        step.Token = static_cast<uint8_t>(i);
        for (uint32_t p = 0; p < token.PieceCount; ++p) {
            const TVekLineTemplates::Piece& piece = line.Pieces[token.FirstPiece + p];
            if (!piece.Reference) {
                // Pieces alternate: a literal is followed by a reference or the end.
                step.Offset = piece.Offset;
                step.Length = piece.Length;
                continue;
            }
            // A field-name reference can't be filled by a step, so the whole line gives up its
            // views and steps.
            if (!piece.Numbered && !piece.Local) {
                line.Views.clear();
                line.Steps.clear();
                return;
            }
            step.Reference = true;
            step.Local = piece.Local;
            step.Number = piece.Number;
            line.Steps.push_back(step);
            step = Step{};
            step.Token = static_cast<uint8_t>(i);
        }
        // The last step is kept when it holds a trailing literal or the token has no step yet. A
        // token ending on a reference ends on that reference's step.
        if (step.Length != 0 || line.Steps.empty() || line.Steps.back().Token != i)
            line.Steps.push_back(step);
        line.Steps.back().Ends = true;
    }
    for (const Step& step : line.Steps)
        line.FillLiteralBytes += step.Length;
    if (line.FillLiteralBytes > TVekLineTemplates::kMaxFillLiteralBytes) {
        line.Views.clear();
        line.Steps.clear();
        return;
    }
    // The slack goes in before any view into Decoded is taken, so growing the string can't move
    // bytes those views point at.
    line.Decoded.append(TVekLineTemplates::kLiteralSlack, '\0');
    // What a binder sees: the filled tokens' pieces are their fill steps.
    for (const Step& step : line.Steps)
        line.BindPieces.push_back(TVekBindPiece{std::string_view(line.Decoded.data() + step.Offset, step.Length),
            step.Reference, step.Local, step.Number});
    // BindPieces run parallel to Steps one for one, so firstPiece walks both as each filled token
    // takes its run of steps.
    size_t firstPiece = 0;
    for (size_t i = 0; i < line.Tokens.size(); ++i) {
        const TVekLineTemplates::Token& token = line.Tokens[i];
        TVekBindToken bind;
        bind.Memo = &token.Memo;
        if (token.Untouched) {
            bind.Shape = TVekBindToken::Form::Constant;
            bind.Text = line.Views[i].Text;
            line.BindTokens.push_back(bind);
            continue;
        }
        size_t end = firstPiece;
        while (end < line.Steps.size() && line.Steps[end].Token == i)
            ++end;
        const TVekBindPiece& first = line.BindPieces[firstPiece];
        // A lone reference with no literal, such as "&12", binds as a Reference; any other filled
        // token keeps its span of pieces.
        if (end == firstPiece + 1 && first.Literal.empty() && first.Reference) {
            bind.Shape = TVekBindToken::Form::Reference;
            bind.Number = first.Number;
            bind.Local = first.Local;
        } else {
            bind.Pieces = std::span<const TVekBindPiece>(line.BindPieces.data() + firstPiece, end - firstPiece);
        }
        line.BindTokens.push_back(bind);
        firstPiece = end;
    }
    // Args points into Views, so Views must not grow after this.
    line.Args = TVekStatementArgs{static_cast<uint32_t>(line.Views.size()), line.Views.data()};
    line.Viewable = true;
}

void ShareConstants(TVekLineTemplates::Template& line)
{
    auto shareable = [](const TVekLineTemplates::Token& token) {
        // Only constants shorter than a token's initial capacity are shared; the rest get a null
        // entry in Shown.
        return token.Untouched && token.Length < TVekToken::kInitialCapacity;
    };
    // The count equals the shared tokens filled below, so next never runs past the array.
    size_t count = line.Comment ? 1 : 0;
    for (const TVekLineTemplates::Token& token : line.Tokens)
        count += shareable(token) ? 1 : 0;
    if (count != 0)
        line.SharedTokens = std::make_unique<TVekToken[]>(count);
    if (line.Comment) {
        line.SharedTokens[0].Assign(kCommentToken, 2);
        line.Shown.push_back(&line.SharedTokens[0]);
        return;
    }
    size_t next = 0;
    for (TVekLineTemplates::Token& token : line.Tokens) {
        if (!shareable(token)) {
            line.Shown.push_back(nullptr);
            continue;
        }
        TVekToken& shared = line.SharedTokens[next++];
        shared.Assign(line.Text.data() + token.Start, token.Length);
        shared.SetMemo(&token.Memo);
        line.Shown.push_back(&shared);
    }
}

} // namespace

std::unique_ptr<TVekLineTemplates::Template> TVekLineTemplates::Compile(std::string_view text)
{
    auto line = std::make_unique<Template>();
    line->Text.assign(text.data(), text.size());
    const auto length = static_cast<uint32_t>(text.size());
    const char* bytes = line->Text.data();

    uint32_t position = 0;
    while (position < length && (bytes[position] == ' ' || bytes[position] == '\t'))
        ++position;
    const char first = position < length ? bytes[position] : 0;
    // A leading '!', '<' or '>' is skipped. A line not then starting with a capital, an empty one
    // included, becomes a comment showing only "**".
    if (first == '!' || first == '<' || first == '>') {
        ++position;
    } else if (first < 'A' || first > 'Z') {
        line->Comment = true;
        ShareConstants(*line);
        return line;
    }

    // An expression token starts with ":==" and has more after it. A token with neither '&' nor
    // '\\' stays an untouched constant.
    while (line->Tokens.size() < TVekTokenList::kMaxTokens) {
        const char* start = bytes + position;
        const uint32_t remaining = length - position;
        const auto* bar = static_cast<const char*>(std::memchr(start, '|', remaining));
        Token token;
        token.Start = position;
        token.Length = bar != nullptr ? static_cast<uint32_t>(bar - start) : remaining;
        token.Expression = token.Length > 3 && start[0] == ':' && start[1] == '=' && start[2] == '=';
        if (!token.Expression) {
            const std::string_view raw(start, token.Length);
            token.Untouched = raw.find_first_of("&\\") == std::string_view::npos;
            if (!token.Untouched)
                CompilePieces(*line, token);
        }
        line->Tokens.push_back(token);
        if (bar == nullptr)
            break;
        position += token.Length + 1;
    }
    // Only a constant three-byte first token gives a mnemonic. The bit above its bytes keeps the
    // key nonzero, as zero means none.
    if (const Token& first = line->Tokens.front(); first.Untouched && first.Length == 3) {
        const auto* mnemonic = reinterpret_cast<const uint8_t*>(bytes + first.Start);
        line->Mnemonic = (1u << 24) | (static_cast<uint32_t>(mnemonic[0]) << 16)
            | (static_cast<uint32_t>(mnemonic[1]) << 8) | mnemonic[2];
    }
    ShareConstants(*line);
    MakeViews(*line);
    return line;
}

void TVekLineTemplates::Drop()
{
    // An origin may point at a template that just left the table, so all are forgotten.
    m_origins.fill(Origin{});
    ++m_drops;
}

const TVekLineTemplates::Template* TVekLineTemplates::FindLine(uint64_t program, uint32_t number, std::string_view line)
{
    // A hit compares program and line number only, not the text; Drop empties this cache whenever
    // a template leaves the table.
    Origin& origin = m_origins[(program * 0x9E3779B97F4A7C15ull + number) % kOrigins];
    if (origin.Program == program && origin.Number == number)
        return origin.Compiled;
    const Template* compiled = Find(line);
    if (compiled != nullptr)
        origin = Origin{program, number, compiled};
    return compiled;
}

const TVekLineTemplates::Template* TVekLineTemplates::Find(std::string_view line)
{
    const uint64_t key = std::hash<std::string_view>{}(line);
    const auto found = m_lines.find(key);
    if (found == m_lines.end()) {
        // When full, every compiled template moves to m_dropped instead of being destroyed here,
        // and the table starts over.
        if (m_lines.size() >= kMaxLines) {
            for (auto& [hash, forgotten] : m_lines) {
                if (forgotten.Compiled)
                    m_dropped.push_back(std::move(forgotten.Compiled));
            }
            m_lines.clear();
            Drop();
        }
        // A text's first meeting records an empty entry and compiles nothing; its second compiles
        // and binds it.
        m_lines.emplace(key, Entry{});
        return nullptr; // met once: the plain walk
    }
    Entry& entry = found->second;
    if (entry.Compiled) {
        if (entry.Compiled->Text == line)
            return entry.Compiled.get();
        // When two texts share a hash, the old template is set aside and the entry emptied, so the
        // next meeting compiles the text met then.
        m_dropped.push_back(std::move(entry.Compiled)); // another line of that hash: met once
        Drop();
        return nullptr;
    }
    entry.Compiled = Compile(line);
    Bind(*entry.Compiled);
    return entry.Compiled.get();
}

void TVekLineTemplates::Bind(Template& line) const
{
    if (m_slots == nullptr)
        return;
    line.Showing.reserve(line.Shown.size());
    for (size_t i = 0; i < line.Shown.size(); ++i) {
        // A shared constant shows itself and joins Shared; any other token shows slot i and joins
        // Written, to be filled each run.
        if (line.Shown[i] != nullptr) {
            line.Showing.push_back(line.Shown[i]);
            line.Shared.Add(static_cast<uint32_t>(i));
        } else {
            line.Showing.push_back(&m_slots[i]);
            line.Written.push_back(static_cast<uint8_t>(i));
        }
    }
}
