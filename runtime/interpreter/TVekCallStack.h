// The interpreter's call stack: one frame per program or procedure call that
// has not returned, most recent on top, at most 500.
//
// A frame keeps the caller's name and serial (not the program object: the
// cache may drop the program meanwhile, and popping loads it again by name;
// while the cache holds it, popping finds it by its serial), the caller's
// next line, and the procedure context to make current again when the frame
// is popped (none for plain calls).
//
// Owned by the interpreter; interpreter thread only.
#pragma once

#include "interpreter/TVekSourceCode.h"

#include "foundation/CVekProcedureContext.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TLogicalFiles;
class TVekSourceCache;

class TVekCallStack {
public:
    static constexpr uint32_t kMaxFrames = 500;

    TVekCallStack() = default;
    ~TVekCallStack();
    TVekCallStack(const TVekCallStack&) = delete;
    TVekCallStack& operator=(const TVekCallStack&) = delete;

    // Pushes {program's name, its next line, savedContext}; false (and the
    // context stays with the caller) when 500 frames are already held.
    // Inline for a frame popped before that held the same program (a call
    // made again from the same place), which keeps its name.
    bool Push(const TVekSourceCode& program, std::unique_ptr<CVekProcedureContext>& savedContext)
    {
        if (m_depth < m_frames.size() && m_frames[m_depth].ProgramSerial == program.GetSerial()) {
            assert(m_frames.size() <= kMaxFrames);
            Frame& frame = m_frames[m_depth];
            frame.Line = program.GetNextLine();
            frame.SavedContext = std::move(savedContext);
            ++m_depth;
            return true;
        }
        return PushNamed(program, savedContext);
    }
    bool Push(const TVekSourceCode& program);

    // Takes the top frame: its program from the cache (loaded again when it
    // was dropped) gets the frame's line back; the frame's context goes to
    // savedContext. When the stack becomes empty every kept-open logical file
    // is closed (files may be none). None, with savedContext untouched, for
    // an empty stack; none also when the program cannot be loaded (the frame
    // is gone all the same).
    TVekSourceCode* Pop(TVekSourceCache& cache, TLogicalFiles* files,
                        std::unique_ptr<CVekProcedureContext>& savedContext);

    // Frees every frame without restoring anything.
    void Clear();

    [[nodiscard]] uint32_t GetDepth() const { return m_depth; }
    [[nodiscard]] bool IsEmpty() const { return m_depth == 0; }
    // True when the top frame is a procedure call's (it saved a context).
    [[nodiscard]] bool TopHasContext() const { return m_depth != 0 && m_frames[m_depth - 1].SavedContext != nullptr; }

private:
    // Push, the frame's name written when it is of another program.
    bool PushNamed(const TVekSourceCode& program, std::unique_ptr<CVekProcedureContext>& savedContext);

    struct Frame {
        std::wstring ProgramName;
        uint64_t ProgramSerial = 0;
        uint32_t Line = 0;
        std::unique_ptr<CVekProcedureContext> SavedContext;
    };
    // The frames held, m_frames[m_depth - 1] on top; the ones past it were
    // popped (no context), kept so that a push writes into a name's room.
    std::vector<Frame> m_frames;
    uint32_t m_depth = 0;
};
