// FTP links in the runtime program itself: `vek` started headless on a
// terminal root of its own defines an FTP protocol and a link with PCP and
// PCH, sends a file and fetches it back with CNO ("TF" and "FR") from an FTP
// server on loopback, and writes what the script saw into a data file: the
// return codes, the server's text after a failed transfer, and a refused
// log-in.
#include "FtpPeers.h"

#include "app/tests/VekProcess.h"

#include "app/ExitStatus.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using FtpPeers::ServerProcess;

class FtpProgram : public VekTest::VekProgramFixture {
protected:
    std::filesystem::path ServerRoot() const { return m_root.string() + ".ftp"; }
    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(ServerRoot(), error);
        std::filesystem::remove_all(ServerRoot().string() + ".vsftpd", error);
        VekTest::VekProgramFixture::TearDown();
    }
};

TEST_F(FtpProgram, AScriptSendsAndFetchesFilesOverAnFtpLink)
{
    struct Case {
        const char* Server;
        const char* Parameters; // user;password;folder;passive
    };
    for (const Case& c : { Case { "pyftpdlib", "vek;secret;;Y" }, Case { "vsftpd", ";;;N" } }) {
        SCOPED_TRACE(c.Server);
        std::filesystem::create_directories(ServerRoot());
        const bool python = std::string_view(c.Server) == "pyftpdlib";
        std::unique_ptr<ServerProcess> server = python
            ? ServerProcess::StartPyftpd(ServerRoot(), "vek", "secret")
            : ServerProcess::StartVsftpd(ServerRoot().string() + ".vsftpd", ServerRoot());
        if (!server)
            GTEST_SKIP() << c.Server << " cannot be started here (is its Debian package installed?)";
        std::string content;
        for (int i = 0; i < 70000; ++i)
            content += static_cast<char>(i % 251);
        content += "\r\n\n";
        WriteFile("My Documents/out.bin", content);
        const std::string address = server->GetAddress();
        WriteSystemProgram(std::string("PGS|S|VEK_AGENT|N\r\n") + "PCP|S|F|FTP|" + c.Parameters + "\r\n"
            + "PCH|S|L|1;99|F|Default|" + address + "|\r\n"
            + "CNO|L|TF|\\My Documents\\out.bin|up.bin\r\n"
              "FWR|LG|F|put &99\r\n"
              "CNO|L|FR|up.bin|\\My Documents\\back.bin\r\n"
              "FWR|LG|F|get &99\r\n"
              "CNO|L|FR|missing.bin|\\My Documents\\back.bin\r\n"
              "FWR|LG|F|missing &99 &98\r\n"
              "CND|L|2\r\n"
            // Anonymous log-ins take any password: only the user is refused.
            + (python ? "PCP|S|F2|FTP|vek;wrong;;Y\r\nPCH|S|L2|1;99|F2|Default|" + address
                      + "|\r\nCNO|L2|FR|up.bin|\\x.bin\r\nFWR|LG|F|refused &99 &98\r\n"
                      : std::string()));
        VekTest::VekProcess& vek = StartVek();
        EXPECT_EQ(vek.WaitForExit(), kExitEnded) << StderrText();
        server.reset();
        EXPECT_TRUE(ReadFile("My Documents/back.bin") == content) << "the fetched file differs";
        std::string log = ReadFile("Program Files/VEK/Projects/Default/LG.dat");
        // The failed fetch shows the server's text (it differs by server).
        const size_t missing = log.find("missing 00001 ");
        ASSERT_NE(missing, std::string::npos) << log;
        const size_t end = log.find("\r\n", missing);
        EXPECT_GT(end, missing + 14) << log;
        log.erase(missing + 13, end - missing - 13);
        EXPECT_EQ(log,
            std::string("put 0\r\nget 0\r\nmissing 00001\r\n")
                + (python ? "refused 1 Authentication failed.\r\n" : ""))
            << log;
        std::filesystem::remove_all(m_root / "Program Files/VEK/Projects/Default/LG.dat");
        std::filesystem::remove_all(ServerRoot());
    }
}

// libcurl is loaded when the first FTP link opens. A libcurl that cannot be
// loaded, or a library of its name that is not libcurl (here found first on
// the library path), fails the link as a server that cannot be reached
// would, with the reason as the text the script sees; the program goes on.
TEST_F(FtpProgram, WithoutLibcurlTheLinkFailsNamingTheLibrary)
{
    void* libm = ::dlopen("libm.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libm, nullptr);
    link_map* map = nullptr;
    ASSERT_EQ(::dlinfo(libm, RTLD_DI_LINKMAP, &map), 0);
    const std::string libmPath = map->l_name;
    ::dlclose(libm);
    struct Case {
        const char* Name;
        std::string Reason; // the start of the script's text
    };
    const std::filesystem::path folder = m_root.string() + ".lib";
    const Case cases[] = {
        {"an empty file", "libcurl.so.4 cannot be loaded: " + (folder / "libcurl.so.4").string() + ": file too short"},
        {"libm", "libcurl.so.4 has no function curl_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (std::string_view(c.Name) == "libm")
            std::filesystem::create_symlink(libmPath, folder / "libcurl.so.4");
        else
            std::ofstream(folder / "libcurl.so.4").flush();
        // Port 9 of loopback: nothing would answer there anyway.
        WriteSystemProgram("PGS|S|VEK_AGENT|N\r\nPCP|S|F|FTP|;;;Y\r\nPCH|S|L|1;99|F|Default|127.0.0.1:9|\r\n"
                           "CNO|L|FR|a.bin|\\My Documents\\a.bin\r\nFWR|LG|F|fetch &99 &98\r\n");
        const char* before = std::getenv("LD_LIBRARY_PATH");
        const std::string saved = before != nullptr ? before : "";
        ASSERT_EQ(::setenv("LD_LIBRARY_PATH", (folder.string() + (before != nullptr ? ":" + saved : "")).c_str(), 1),
            0);
        VekTest::VekProcess& vek = StartVek();
        if (before != nullptr)
            ::setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
        else
            ::unsetenv("LD_LIBRARY_PATH");
        EXPECT_EQ(vek.WaitForExit(), kExitEnded) << StderrText();
        const std::string log = ReadFile("Program Files/VEK/Projects/Default/LG.dat");
        EXPECT_EQ(log.rfind("fetch 1 " + c.Reason, 0), 0u) << log;
        EXPECT_FALSE(Exists("My Documents/a.bin"));
        std::filesystem::remove_all(m_root / "Program Files/VEK/Projects/Default/LG.dat");
    }
    std::filesystem::remove_all(folder);
}

} // namespace
