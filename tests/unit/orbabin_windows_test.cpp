// orbabin~ on Windows, where no libmysofa1 installs the default set: it is
// looked up beside the library (here the test program), and without
// libmysofa.dll beside it a load says so in one line and reports loaded 0.
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "binaural/orbabin/loading.h"
#include "support.h"

namespace {

// The folder of the program, as Windows names its main module.
std::string programFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    return p.substr(0, p.find_last_of("\\/"));
}

// The first report of a new [orbabin~] without an argument, or "" after 10
// minutes (a hang).
std::string firstReport()
{
    host::Object o("orbabin~", "");
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (std::chrono::steady_clock::now() < end) {
        host::runClocks();
        if (!o.sent().empty()) return o.sent()[0];
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return "";
}

class BinWindows : public Loaded {};

// Both cases in one test: the set is looked for in the program's folder,
// which two tests run side by side would share.
TEST_F(BinWindows, TheDefaultSetIsLookedForBesideTheLibraryAndEachFaultSaidInOneLine)
{
    {
        SCOPED_TRACE("no default.sofa beside the library");
        EXPECT_EQ(firstReport(), "loaded 0");
        ASSERT_EQ(host::errors().size(), 1u);
        EXPECT_NE(host::errors()[0].find("default.sofa is not beside orbalib~"), std::string::npos)
            << host::errors()[0];
    }
    {
        SCOPED_TRACE("default.sofa beside the library, no libmysofa.dll");
        const size_t before = host::errors().size();
        // Any file of that name: the load stops before reading it.
        const std::string set = programFolder() + "\\default.sofa";
        std::ofstream(set) << "not read";
        const std::string report = firstReport();
        std::remove(set.c_str());
        EXPECT_EQ(report, "loaded 0");
        ASSERT_EQ(host::errors().size(), before + 1);
        EXPECT_NE(host::errors().back().find("default.sofa"), std::string::npos) << host::errors().back();
        EXPECT_NE(host::errors().back().find("no libmysofa.dll beside orbalib~"), std::string::npos)
            << host::errors().back();
    }
}

}  // namespace
#endif
