// orbabin~ on Windows opens libmysofa.dll from the library's own folder (here
// the test program's, where the build puts the stand-in of
// mysofa_standin.cpp) and reads the default set from there too.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "unit/support.h"

namespace {

class BinStandIn : public Loaded {};

TEST_F(BinStandIn, TheDllBesideTheLibraryReadsTheSetBesideIt)
{
    char path[MAX_PATH];
    std::string folder(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
    folder.resize(folder.find_last_of("\\/"));
    const std::string set = folder + "\\default.sofa";
    std::ofstream(set) << "read by the stand-in only";

    std::string report;
    {
        host::Object o("orbabin~", "");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (report.empty() && std::chrono::steady_clock::now() < end) {
            host::runClocks();
            if (!o.sent().empty()) report = o.sent()[0];
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::remove(set.c_str());
    EXPECT_EQ(report, "loaded 0");
    ASSERT_EQ(host::errors().size(), 1u);
    // The stand-in's own error number: its mysofa_load had the file.
    EXPECT_NE(host::errors()[0].find("default.sofa"), std::string::npos) << host::errors()[0];
    EXPECT_NE(host::errors()[0].find("(error 4711)"), std::string::npos) << host::errors()[0];
}

}  // namespace
