#include "interpreter/TVekCallStack.h"

#include "interpreter/TVekSourceCache.h"
#include "interpreter/TVekSourceCode.h"

#include "foundation/CVekProcedureContext.h"
#include "foundation/TLogicalFiles.h"

TVekCallStack::~TVekCallStack() = default;

bool TVekCallStack::Push(const TVekSourceCode& program, std::unique_ptr<CVekProcedureContext>& savedContext)
{
    if (m_frames.size() >= kMaxFrames)
        return false;
    m_frames.push_back(Frame{program.GetName(), program.GetNextLine(), std::move(savedContext)});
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
    if (m_frames.empty())
        return nullptr;
    Frame frame = std::move(m_frames.back());
    m_frames.pop_back();
    TVekSourceCode* program = cache.GetProgram(frame.ProgramName);
    if (program != nullptr)
        program->SetNextLine(frame.Line);
    savedContext = std::move(frame.SavedContext);
    if (m_frames.empty() && files != nullptr)
        files->CloseAll();
    return program;
}

void TVekCallStack::Clear()
{
    m_frames.clear();
}
