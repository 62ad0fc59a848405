/*
 * Keeps the frames of unreturned calls in a vector that grows until Clear and reuses popped frames
 * by index, so a repeated call writes into a name string that already has room. A push records the
 * caller's serial, name, next line and saved context. A pop asks the source cache for the program
 * by serial or name, restores its line, and hands back the context.
 */
#include "interpreter/TVekCallStack.h"

#include "interpreter/TVekSourceCache.h"
#include "interpreter/TVekSourceCode.h"

#include "foundation/CVekProcedureContext.h"
#include "foundation/TLogicalFiles.h"

TVekCallStack::~TVekCallStack() = default;

bool TVekCallStack::PushNamed(const TVekSourceCode& program, std::unique_ptr<CVekProcedureContext>& savedContext)
{
    // The limit is tested before anything moves, so on a refusal savedContext still holds the
    // caller's context.
    if (m_depth >= kMaxFrames)
        return false;
    // A frame popped before is written again: its name keeps its room.
    if (m_depth == m_frames.size())
        m_frames.emplace_back();
    Frame& frame = m_frames[m_depth];
    // A caller at the same depth as before keeps its name (a program's name
    // never changes).
    if (frame.ProgramSerial != program.GetSerial() && frame.ProgramName != program.GetName())
        frame.ProgramName.assign(program.GetName());
    frame.ProgramSerial = program.GetSerial();
    frame.Line = program.GetNextLine();
    frame.SavedContext = std::move(savedContext);
    ++m_depth;
    return true;
}

bool TVekCallStack::Push(const TVekSourceCode& program)
{
    std::unique_ptr<CVekProcedureContext> none;
    return Push(program, none);
}

TVekSourceCode* TVekCallStack::Pop(TVekSourceCache& cache, TLogicalFiles* files,
                                   std::unique_ptr<CVekProcedureContext>& savedContext)
{
    if (m_depth == 0)
        return nullptr;
    Frame& frame = m_frames[--m_depth];
    // The context leaves the frame before the cache is asked, so the popped frame holds none even
    // when the program cannot be found.
    std::unique_ptr<CVekProcedureContext> context = std::move(frame.SavedContext);
    TVekSourceCode* program = cache.GetProgramAgain(frame.ProgramSerial, frame.ProgramName);
    if (program != nullptr)
        program->SetNextLine(frame.Line);
    savedContext = std::move(context);
    if (m_depth == 0 && files != nullptr)
        files->CloseAll();
    return program;
}

void TVekCallStack::Clear()
{
    m_frames.clear();
    m_depth = 0;
}
