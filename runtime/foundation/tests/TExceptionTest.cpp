/*
 * Checks what each exception class keeps and reports. It covers message text, source file, system
 * error and line, and how a platform error maps to a file error code. It also checks that the
 * class name survives catching by the base. Last, it checks the title, body and outcome that
 * DescribeException and DescribeUnexpectedFailure give for each class.
 */
#include "foundation/TException.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(TException, SyntaxErrorKeepsItsMessageOrNone)
{
    // An empty text and a null pointer both give no message at all, not an empty one.
    EXPECT_FALSE(TXCeptInterpreterSyntaxError("").GetMessage().has_value());
    EXPECT_FALSE(TXCeptInterpreterSyntaxError(static_cast<const char*>(nullptr)).GetMessage().has_value());
    // A 1023-character message is kept whole.
    const std::string long1023(1023, 'x');
    TXCeptInterpreterSyntaxError e(long1023);
    ASSERT_TRUE(e.GetMessage().has_value());
    EXPECT_EQ(*e.GetMessage(), long1023);
    // Copies thrown by value own their own text.
    TXCeptInterpreterSyntaxError copy = e;
    EXPECT_EQ(*copy.GetMessage(), long1023);
}

TEST(TException, NetworkErrorKeepsItsSourceFileOrNone)
{
    // A null source file gives no source file, while the system error and the line come back
    // exactly as given.
    TXCeptNetwork none(1, 10054, nullptr, 77);
    EXPECT_FALSE(none.GetSourceFile().has_value());
    EXPECT_EQ(none.GetSystemError(), 10054u);
    EXPECT_EQ(none.GetSourceLine(), 77);
    TXCeptNetwork some(0, 0, L"TcpDevice.cpp", 12);
    ASSERT_TRUE(some.GetSourceFile().has_value());
    EXPECT_EQ(*some.GetSourceFile(), L"TcpDevice.cpp");
}

TEST(TException, FileCodeFollowsThePlatformCause)
{
    using Platform::Error;
    struct Case {
        Error error;
        uint32_t code;
    };
    // Several platform errors share one code: access and sharing problems both give 1, and disk
    // full gives 2. Path, bad name, end-of-file and lock problems all give 3. An error value with
    // no named enumerator, 112, also gives 2.
    const Case cases[] = {
        { Error::FileNotFound, 0 },
        { Error::AccessDenied, 1 },
        { Error::SharingViolation, 1 },
        { Error::DiskFull, 2 },
        { static_cast<Error>(112), 2 },
        { Error::PathNotFound, 3 },
        { Error::BadPathName, 3 },
        { Error::HandleEof, 3 },
        { Error::LockViolation, 3 },
    };
    for (const Case& c : cases) {
        // The raw error value is streamed, so a failing case names itself.
        EXPECT_EQ(TXCeptFile::FromPlatformError(c.error).GetCode(), c.code) << static_cast<uint32_t>(c.error);
    }
}

TEST(TException, CatchingTheBaseKeepsTheClassName)
{
    // The derived class is thrown and caught as TException; GetClassName on the base reference
    // still gives the thrown class's name.
    try {
        throw TXCeptMemory(TXCeptMemory::kBeyondBlock);
    } catch (const TException& e) {
        EXPECT_STREQ(e.GetClassName(), "TXCeptMemory");
        // kBeyondBlock is code 2, which the report table below shows as "Unallocated block", the
        // same text as code 1.
        EXPECT_EQ(dynamic_cast<const TXCeptMemory&>(e).GetCode(), 2u);
    }
    EXPECT_STREQ(TException().GetClassName(), "TException");
    EXPECT_STREQ(TXCeptInterpreterNotYetImplemented().GetClassName(), "TXCeptInterpreterNotYetImplemented");
}

TEST(TException, ReportsUseTheTitlesAndBodiesOfEachClass)
{
    using Outcome = ExceptionOutcome;
    struct Case {
        std::shared_ptr<TException> exception;
        const wchar_t* title;
        const wchar_t* body;
        Outcome outcome;
    };
    // Each class has its own title, and a code without its own text reports "Unhandled" and the
    // number. The interpreter's parameter and syntax errors go on to the next line; every other
    // case shown ends the application. A plain TException and the not-yet-implemented error name
    // the source file and line passed in.
    const Case cases[] = {
        { std::make_shared<TXCeptMemory>(0), L"Memory Error", L"Memory Allocation", Outcome::EndApplication },
        { std::make_shared<TXCeptMemory>(1), L"Memory Error", L"Unallocated block", Outcome::EndApplication },
        { std::make_shared<TXCeptMemory>(2), L"Memory Error", L"Unallocated block", Outcome::EndApplication },
        { std::make_shared<TXCeptMemory>(122), L"Memory Error", L"Unhandled 122", Outcome::EndApplication },
        { std::make_shared<TXCeptFile>(0), L"File Error", L"File not found", Outcome::EndApplication },
        { std::make_shared<TXCeptFile>(1), L"File Error", L"Access denied", Outcome::EndApplication },
        { std::make_shared<TXCeptFile>(2), L"File Error", L"Unhandled 2", Outcome::EndApplication },
        { std::make_shared<TXCeptNetwork>(0, 5, nullptr, 0), L"Network Error", L"Device Busy",
            Outcome::EndApplication },
        { std::make_shared<TXCeptNetwork>(1, 5, nullptr, 0), L"Network Error", L"Connection closed",
            Outcome::EndApplication },
        // Other network codes show the system error, not the code.
        { std::make_shared<TXCeptNetwork>(7, 10060, nullptr, 0), L"Network Error", L"Unhandled 10060",
            Outcome::EndApplication },
        { std::make_shared<TXCeptInterpreterBadParam>(3), L"VEK syntax error", L"Invalid parameter #3",
            Outcome::NextLine },
        { std::make_shared<TXCeptInterpreterBadParamsNumber>(), L"VEK syntax error",
            L"Bad number of parameters", Outcome::NextLine },
        { std::make_shared<TXCeptInterpreterSyntaxError>("bad \xE9"), L"VEK syntax error",
            L"Syntax Error :\r\nbad \x00E9", Outcome::NextLine },
        { std::make_shared<TXCeptInterpreterSyntaxError>(""), L"VEK syntax error", L"Syntax Error :\r\n",
            Outcome::NextLine },
        { std::make_shared<TXCeptInterpreterNotYetImplemented>(), L"VEK Error",
            L"VEK Exception (MENU.SRC line 41)", Outcome::EndApplication },
        { std::make_shared<TException>(), L"VEK Error", L"VEK Exception (MENU.SRC line 41)",
            Outcome::EndApplication },
    };
    for (const Case& c : cases) {
        // The file name and line passed here appear only in the bodies of the last two cases.
        const ExceptionReport report = DescribeException(*c.exception, L"MENU.SRC", 41);
        EXPECT_EQ(report.Title, c.title) << c.exception->GetClassName();
        EXPECT_EQ(report.Body, c.body) << c.exception->GetClassName();
        EXPECT_EQ(report.Outcome, c.outcome) << c.exception->GetClassName();
    }
    // A failure with no exception object gets the same title and outcome as a plain TException,
    // but its own body, with the file name and line it is given.
    const ExceptionReport unexpected = DescribeUnexpectedFailure(L"SYSTEM.SYS", 3);
    EXPECT_EQ(unexpected.Title, L"VEK Error");
    EXPECT_EQ(unexpected.Body, L"Unexpected system error (SYSTEM.SYS line 3)");
    EXPECT_EQ(unexpected.Outcome, ExceptionOutcome::EndApplication);
}

} // namespace
