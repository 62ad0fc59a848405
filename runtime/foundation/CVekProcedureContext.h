// What belongs to one procedure call of a script: the parameters its caller
// passed, the return values it leaves, and its local variables (a0 to z9).
//
// The procedure instructions create one per call, append parameters and
// return values, and hand the values to variables; the RPC text server creates
// contexts for procedures a host starts (kinds 1 to 4) and waits on their
// completion event. Local variables are created empty on first use and live
// as long as the context.
//
// Created by the procedure call, current while the procedure runs, then kept
// (with its return values) until the next call or the end of the calling
// program, and deleted by the procedure instructions. Used by one thread at a
// time; no lock.
#pragma once

#include "foundation/TIndexedMemStatic.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TVekUserVar;
class TVekVariable;

namespace Platform {
class Event;
}

class CVekProcedureContext {
public:
    // 0 for a script call; 1 to 4 for a call of the RPC text server.
    explicit CVekProcedureContext(int32_t kind);
    CVekProcedureContext(const CVekProcedureContext&) = delete;
    CVekProcedureContext& operator=(const CVekProcedureContext&) = delete;
    virtual ~CVekProcedureContext();

    [[nodiscard]] int32_t GetKind() const { return m_kind; }
    // Signalled by the procedure's end for the RPC text server; not owned.
    [[nodiscard]] Platform::Event* GetCompletionEvent() const { return m_completionEvent; }
    void SetCompletionEvent(Platform::Event* event) { m_completionEvent = event; }

    // A variable over the block of local variable number, created empty on
    // first request; every request for a number sees the same value.
    // TXCeptMemory code 1 when the block cannot be allocated.
    [[nodiscard]] std::unique_ptr<TVekUserVar> GetVariable(uint32_t number);
    // The block of local variable number, the same as GetVariable's (made
    // empty on first request, the same errors).
    [[nodiscard]] TIndexedMemStatic* GetLocalBlock(uint32_t number);
    // The block of local variable number when it has been requested before;
    // none otherwise (it then reads empty). Creates nothing.
    [[nodiscard]] TIndexedMemStatic* FindLocal(uint32_t number) const
    {
        for (const std::unique_ptr<TIndexedMemStatic>& block : m_locals) {
            if (block->GetIndex() == number)
                return block.get();
        }
        return nullptr;
    }

    // Appends a copy of the bytes (bytes may be null when length is 0).
    void AppendParameter(const void* bytes, uint32_t length) { m_parameters.Append(bytes, length); }
    void AppendReturnValue(const void* bytes, uint32_t length) { m_returnValues.Append(bytes, length); }

    // Sets variable to parameter index (0-based); a missing or empty
    // parameter gives the default bytes, or an empty value without them.
    // 0 when no variable is given, else 1.
    int32_t PassParameter(
        uint32_t index, TVekVariable* variable, const void* defaultBytes, uint32_t defaultLength);
    // Sets variable to return value index; empty beyond the stored ones.
    // 0 when no variable is given, else 1.
    int32_t PassReturnValue(uint32_t index, TVekVariable* variable);

    // Free every record; count and capacity become 0.
    void ClearParameters();
    // Every parameter goes; their room stays for the context's next call
    // (Recycle).
    void ForgetParameters() { m_parameters.Forget(); }
    void ClearReturnValues();

    // Makes an ended script call's context what a new one of kind 0 is to
    // the script (no parameters, no return values, every local variable
    // empty) while keeping its blocks, so that a script's next call costs no
    // context of its own. Not for a context of the RPC text server.
    void Recycle();

    [[nodiscard]] uint32_t GetParameterCount() const { return m_parameters.GetCount(); }
    // The bytes of parameter index; empty beyond the stored ones.
    [[nodiscard]] std::string_view GetParameter(uint32_t index) const { return m_parameters.Get(index); }
    // The bytes of return value index; empty beyond the stored ones.
    [[nodiscard]] std::string_view GetReturnValue(uint32_t index) const { return m_returnValues.Get(index); }
    [[nodiscard]] uint32_t GetReturnValueCount() const { return m_returnValues.GetCount(); }
    [[nodiscard]] size_t GetParameterCapacity() const { return m_parameters.Ends.capacity(); }

private:
    // Parameters or return values: their bytes one after the other, and
    // where each ends. Emptied, both keep their room, so that a script's
    // next call copies its values without a heap block of its own.
    struct Values {
        std::unique_ptr<char[]> Bytes;
        size_t Size = 0; // bytes used
        size_t Capacity = 0;
        std::vector<size_t> Ends;

        [[nodiscard]] uint32_t GetCount() const { return static_cast<uint32_t>(Ends.size()); }
        [[nodiscard]] std::string_view Get(uint32_t index) const
        {
            if (index >= Ends.size())
                return {};
            const size_t start = index == 0 ? 0 : Ends[index - 1];
            return {Bytes.get() + start, Ends[index] - start};
        }
        // Inline while the value and its end find room (a call's values
        // after the first calls).
        void Append(const void* bytes, uint32_t length)
        {
            if (Ends.size() < Ends.capacity() && Capacity - Size >= length) [[likely]] {
                if (length > 0)
                    std::memcpy(Bytes.get() + Size, bytes, length);
                Size += length;
                Ends.push_back(Size);
                return;
            }
            AppendGrowing(bytes, length);
        }
        void AppendGrowing(const void* bytes, uint32_t length);
        void Forget()
        {
            Size = 0;
            Ends.clear();
        }
        void Free()
        {
            Forget();
            Bytes.reset();
            Capacity = 0;
            Ends.shrink_to_fit();
        }
    };

    // Sets variable to value (empty: the default bytes, or an empty value
    // without them).
    static void Pass(TVekVariable& variable, std::string_view value, const void* defaultBytes, uint32_t defaultLength);

    int32_t m_kind;
    Platform::Event* m_completionEvent = nullptr;
    Values m_parameters;
    Values m_returnValues;
    std::vector<std::unique_ptr<TIndexedMemStatic>> m_locals;
};
