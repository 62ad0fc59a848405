// Re-entrant tokenizers over wide and byte strings, used by the agent core,
// the modem dialogue and the command-file runner.
//
// Each call skips leading delimiters, terminates the token in place (the
// delimiter after it becomes a zero) and keeps in *saved where the next call
// continues; text is null on every call after the first. Consecutive
// delimiters never yield an empty token. No token: null, and *saved is left
// as it was. Unlike the C library's strtok they keep no state of their own,
// so threads may tokenize side by side.
#pragma once

wchar_t* WcsTokR(wchar_t* text, const wchar_t* delimiters, wchar_t** saved);
char* StrTokR(char* text, const char* delimiters, char** saved);
