#include "interpreter/Tokenize.h"

#include "interpreter/CExpressionParser.h"
#include "interpreter/TVekInstruction.h"
#include "interpreter/TVekLineTemplates.h"
#include "interpreter/TVekTokenList.h"

#include "foundation/TVekVariableTable.h"

#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using TokenizeDetail::CopyBytes;

constexpr char kCommentToken[] = "**";

uint32_t StatementLength(const TVekInstruction& statement)
{
    const uint32_t length = statement.GetLength();
    return length == TVekInstruction::kMeasureLength ? static_cast<uint32_t>(std::strlen(statement.GetText()))
                                                     : length;
}

// An expression token's value: its text after ":==" evaluated (through the
// compiled form kept in memo when the token comes from a template).
void AssignExpression(TVekToken& token, const char* text, uint32_t length, const TokenizeServices& services,
    TVekTokenMemo* memo = nullptr)
{
    if (services.Parser != nullptr) {
        const std::string_view expression(text + 3, length - 3);
        // May throw the TException family of a variable look-up.
        const std::string value = memo != nullptr ? services.Parser->EvaluateToText(expression, *memo, {})
                                                  : services.Parser->EvaluateToText(expression);
        token.Assign(value);
    } else {
        token.Assign("?", 1);
    }
}

// Fills token index of the list, whose references are all numbered
// variables in use (the common case), straight into its block: the values
// are measured first, then copied once. False, with nothing changed, for any
// other token (a name looked up otherwise, a failed look-up, a value near
// the length bound): the caller then takes the general way, which raises
// what is due.
bool FillDirect(TVekTokenList& list, uint32_t index, TVekToken& token, const TVekLineTemplates::Template& line,
    const TVekLineTemplates::Token& compiled, const TokenizeServices& services)
{
    constexpr uint32_t kMaxPieces = 8;
    if (compiled.PieceCount > kMaxPieces)
        return false;
    const TVekLineTemplates::Piece* pieces = line.Pieces.data() + compiled.FirstPiece;
    const uint8_t* data[kMaxPieces];
    uint32_t sizes[kMaxPieces];
    uint64_t total = 0;
    for (uint32_t p = 0; p < compiled.PieceCount; ++p) {
        const TVekLineTemplates::Piece& piece = pieces[p];
        if (!piece.Reference) {
            data[p] = reinterpret_cast<const uint8_t*>(line.Decoded.data() + piece.Offset);
            sizes[p] = piece.Length;
        } else {
            std::span<const uint8_t> value;
            if (!piece.Numbered || !services.Variables->PeekNumber(piece.Number, value)
                || total + value.size() + (compiled.Length - piece.Offset) > TVekToken::kMaxLength)
                return false;
            data[p] = value.data();
            sizes[p] = static_cast<uint32_t>(value.size());
        }
        total += sizes[p];
    }
    // Only a block that changes may fail: the bytes shown until now are
    // kept for that case alone.
    if (!token.ExpansionFitsAsIs(compiled.Length, static_cast<uint32_t>(total)))
        list.KeepShownBytes(index);
    uint8_t* out = token.PrepareExpansion(compiled.Length, static_cast<uint32_t>(total));
    std::vector<std::pair<uint32_t, uint32_t>>& values = token.EditFill().Values;
    if (values.size() != compiled.References)
        values.resize(compiled.References);
    uint32_t at = 0;
    uint32_t reference = 0;
    for (uint32_t p = 0; p < compiled.PieceCount; ++p) {
        CopyBytes(out + at, data[p], sizes[p]);
        if (pieces[p].Reference)
            values[reference++] = {at, sizes[p]};
        at += sizes[p];
    }
    token.EditFill().Memo = &compiled.Memo;
    return true;
}

// Writes token index of line into token (its slot or the next one of the
// list) by the general way: references looked up by name where they are not
// numbered variables in use, a failed look-up handing the rest to the plain
// walk.
void FillGeneral(TVekTokenList& list, TVekToken& token, const TVekLineTemplates::Template& line,
    const TVekLineTemplates::Token& compiled, const TokenizeServices& services)
{
    const char* raw = line.Text.data() + compiled.Start;
    const auto* data = reinterpret_cast<const uint8_t*>(raw);
    std::vector<uint8_t>& scratch = list.GetScratch();
    scratch.clear();
    std::vector<std::pair<uint32_t, uint32_t>>& values = token.EditFill().Values;
    values.clear();
    bool resolved = true;
    for (uint32_t p = 0; p < compiled.PieceCount; ++p) {
        const TVekLineTemplates::Piece& piece = line.Pieces[compiled.FirstPiece + p];
        if (!piece.Reference) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(line.Decoded.data() + piece.Offset);
            scratch.insert(scratch.end(), bytes, bytes + piece.Length);
            continue;
        }
        const std::string_view name(raw + piece.Offset + 1, piece.Length);
        const auto start = static_cast<uint32_t>(scratch.size());
        const uint64_t rawRemaining = compiled.Length - piece.Offset;
        // A numbered variable in use is read straight from its slot;
        // every other reference is looked up by its name.
        std::span<const uint8_t> value;
        if (piece.Numbered && services.Variables->PeekNumber(piece.Number, value)) {
            TVekToken::AppendValue(value, rawRemaining, scratch);
        } else if (!TVekToken::AppendReference(services.Variables, nullptr, name, rawRemaining, scratch)) {
            // As the plain walk: the "&" stays, and the walk goes on
            // from the byte after it.
            scratch.push_back('&');
            TVekToken::ExpandInto(data, compiled.Length, piece.Offset + 1, services.Variables, nullptr, scratch);
            resolved = false;
            break;
        }
        values.emplace_back(start, static_cast<uint32_t>(scratch.size()) - start);
    }
    token.AssignExpansion(compiled.Length, scratch.data(), static_cast<uint32_t>(scratch.size()));
    if (resolved)
        token.EditFill().Memo = &compiled.Memo;
}

// Writes token index of line into token, its slot: the bytes the slot
// showed before are kept before anything that may fail.
void WriteToken(TVekTokenList& list, uint32_t index, TVekToken& token, const TVekLineTemplates::Template& line,
    const TokenizeServices& services)
{
    const TVekLineTemplates::Token& compiled = line.Tokens[index];
    if (!compiled.Expression && !compiled.Untouched && FillDirect(list, index, token, line, compiled, services))
        return;
    list.KeepShownBytes(index);
    const char* raw = line.Text.data() + compiled.Start;
    if (compiled.Expression)
        AssignExpression(token, raw, compiled.Length, services, &compiled.Memo);
    else if (compiled.Untouched)
        token.AssignView(raw, compiled.Length, &compiled.Memo); // the template outlives the statement
    else
        FillGeneral(list, token, line, compiled, services);
}

// The tokens of line one by one, in the order of the plain walk: for a
// line whose constants are shown in slots that must first be sized for them.
void FillInOrder(TVekTokenList& list, const TVekLineTemplates::Template& line, const TokenizeServices& services)
{
    list.Clear();
    const auto count = static_cast<uint32_t>(line.Shown.size());
    for (uint32_t index = 0; index < count; ++index) {
        if (const TVekToken* shared = line.Shown[index]) {
            list.AddShared(*shared);
            continue;
        }
        WriteToken(list, index, list.AddToken(), line, services);
        list.NoteWritten(index);
    }
}

void Fill(TVekTokenList& list, const TVekLineTemplates::Template& line, const TokenizeServices& services)
{
    if (!list.ShowsAsIs(line)) {
        FillInOrder(list, line, services);
        return;
    }
    // The slots first, then the whole line shown at once.
    for (const uint8_t index : line.Written) {
        try {
            WriteToken(list, index, list.WriteSlot(index), line, services);
        } catch (...) {
            list.ShowLineUpTo(line, index);
            throw;
        }
        list.NoteWritten(index);
    }
    list.ShowLine(line);
}

} // namespace

void Tokenize(TVekTokenList& list, const TVekInstruction& statement, const TokenizeServices& services)
{
    TVekLineTemplates& templates = list.GetTemplates();
    const bool expandable = services.Trace == nullptr && services.Variables != nullptr;
    const TVekLineTemplates::Template* compiled = nullptr;
    if (statement.GetLookedUpIn() == &templates) {
        // Looked up when the line was fetched: a program line, never a
        // statement built at run time.
        compiled = statement.GetCompiled();
    } else if (expandable && !statement.IsTransient()) {
        const std::string_view line(statement.GetText(), StatementLength(statement));
        const uint64_t program = statement.GetOriginProgram();
        compiled = program != 0 ? templates.FindLine(program, statement.GetOriginLine(), line) : templates.Find(line);
    }
    if (expandable && compiled != nullptr)
        Fill(list, *compiled, services);
    else
        TokenizePlain(list, statement, services);
    // Forgotten templates go only now, the statement's own included (they
    // stay until a tokenizing ends): no token keeps a pointer into them.
    if (templates.HasDropped()) {
        list.ForgetMemos();
        templates.ReleaseDropped();
    }
}

void TokenizePlain(TVekTokenList& list, const TVekInstruction& statement, const TokenizeServices& services)
{
    list.Clear();
    const char* text = statement.GetText();
    const uint32_t length = StatementLength(statement);

    uint32_t position = 0;
    while (position < length && (text[position] == ' ' || text[position] == '\t'))
        ++position;

    const char first = position < length ? text[position] : 0;
    if (first == '!' || first == '<' || first == '>') {
        ++position; // whatever follows is taken as the mnemonic
    } else if (first < 'A' || first > 'Z') {
        list.AddToken().Assign(kCommentToken, 2);
        return;
    }

    for (;;) {
        if (list.GetCount() == TVekTokenList::kMaxTokens)
            return; // the rest of the statement is dropped without notice
        const char* start = text + position;
        const uint32_t remaining = length - position;
        const auto* bar = static_cast<const char*>(std::memchr(start, '|', remaining));
        const uint32_t tokenLength = bar != nullptr ? static_cast<uint32_t>(bar - start) : remaining;

        TVekToken& token = list.AddToken();
        if (tokenLength > 3 && start[0] == ':' && start[1] == '=' && start[2] == '=') {
            AssignExpression(token, start, tokenLength, services);
        } else {
            token.Assign(start, tokenLength);
            token.Expand(services.Variables, services.Trace, list.GetScratch());
        }

        if (bar == nullptr)
            return;
        position += tokenLength + 1;
    }
}
