// A value a handler refuses or changes is said in one console line that
// names the class and the message, and a number in it shows the digits that
// tell it from the bound it breaks.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <limits>
#include <cstdio>
#include <string>
#include <vector>

#include "support.h"
#include "encode/orbasrc/orbasrc.h"

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Said = Loaded;

// Every class the loader registered, control classes too.
std::vector<std::string> everyClass()
{
    std::vector<std::string> names;
    const std::string tag = "class_new ";
    for (const auto& c : host::calls())
        if (c.rfind(tag, 0) == 0) names.push_back(c.substr(tag.size(), c.find(' ', tag.size()) - tag.size()));
    return names;
}

// How a class is made when its default creation has no use for the
// message: orbaspk~'s lfe needs its subwoofer outlet.
std::string creation(const std::string& cls)
{
    return cls == "orbaspk~" ? "0 0 72 0 144 0 216 0 288 0 lfe 80" : "";
}

// verbose, glide, xover and lfe, in every class that has them: a NaN is
// ignored, and said in one line; nothing is posted, even while verbose is 1.
TEST_F(Said, NanToAFloatSettingIsOneLineNamingClassAndMessage)
{
    std::vector<std::string> covered;
    for (const std::string& cls : everyClass()) {
        for (const char* sel : {"verbose", "glide", "xover", "lfe"}) {
            if (!host::findMethod(host::findClass(cls), sel)) continue;
            host::Object o(cls, creation(cls));
            ASSERT_TRUE(o.ok()) << cls;
            o.send("verbose", 1);
            host::clearLog();
            const size_t before = host::errors().size();
            o.send(sel, kNan);
            ASSERT_EQ(host::errors().size(), before + 1) << cls << " " << sel;
            EXPECT_EQ(host::errors().back(), cls + ": " + sel + ": not a number");
            EXPECT_TRUE(host::console().empty()) << cls << " " << sel << ": " << host::console()[0];
            covered.push_back(cls + " " + sel);
        }
    }
    // The loop saw the classes: a few it must have met.
    for (const char* one : {"orbapan~ verbose", "orbaproc~ glide", "orbasrc~ glide", "orbaspk~ xover", "orbaspk~ lfe",
                            "orbahead verbose"})
        EXPECT_NE(std::find(covered.begin(), covered.end(), one), covered.end()) << one;
}

// orbasrc~ takes every number of a list message finite; glide too.
TEST_F(Said, OrbasrcRefusesAnInfiniteGlideInOneLine)
{
    for (float ms : {kInf, -kInf}) {
        host::Object o("orbasrc~", 2);
        o.send("glide", 50);
        const size_t before = host::errors().size();
        o.send("glide", ms);
        ASSERT_EQ(host::errors().size(), before + 1) << ms;
        EXPECT_EQ(host::errors().back(), "orbasrc~: glide: not a finite number");
        EXPECT_EQ(o.as<t_orbasrc_tilde>()->glideMs, 50) << ms;
    }
}

// A source number that is not whole is said to be so, not out of range; one
// just past the last shows its digits.
TEST_F(Said, OrbasrcSaysWhyASourceNumberIsRefused)
{
    const struct {
        const char* words;
        const char* line;
    } cases[] = {
        {"1.5 30 0", "orbasrc~: aed: source 1.5 is not a whole number"},
        {"7.25 30 0", "orbasrc~: aed: source 7.25 is not a whole number"},
        {"9 30 0", "orbasrc~: aed: source 9 out of range 1..8"},
        {"8.00001 30 0", "orbasrc~: aed: source 8.00001 out of range 1..8"},
        {"0.99999 30 0", "orbasrc~: aed: source 0.99999 out of range 1..8"},
        {"0 30 0", "orbasrc~: aed: source 0 out of range 1..8"},
    };
    host::Object o("orbasrc~", 8);
    for (const auto& c : cases) {
        const size_t before = host::errors().size();
        o.sendWords("aed", c.words);
        ASSERT_EQ(host::errors().size(), before + 1) << c.words;
        EXPECT_EQ(host::errors().back(), c.line);
    }
}

// A creation number that is not the one made is said, with the number made.
TEST_F(Said, OrbasrcSaysWhatItMadeOfAnUnfitNumberOfSources)
{
    const struct {
        t_float arg;
        int inlets;
        const char* line;  // nullptr: nothing said
    } cases[] = {
        {0, 1, nullptr},
        {1, 1, nullptr},
        {8, 8, nullptr},
        {64, 64, nullptr},
        {65, 64, "orbasrc~: 65 sources: 64 at most, 64 made"},
        {1e30, 64, "orbasrc~: 1e+30 sources: 64 at most, 64 made"},
        {64.5f, 64, "orbasrc~: 64.5 sources: 64 at most, 64 made"},
        {2.5f, 2, "orbasrc~: 2.5 sources: not a whole number, 2 made"},
        {-3, 1, "orbasrc~: -3 sources: 1 at least, 1 made"},
        {0.5f, 1, "orbasrc~: 0.5 sources: 1 at least, 1 made"},
        {kNan, 1, "orbasrc~: nan sources: not a number, 1 made"},
    };
    for (const auto& c : cases) {
        const size_t before = host::errors().size();
        host::Object o("orbasrc~", c.arg);
        EXPECT_EQ(o.inlets(), c.inlets) << c.arg;
        if (!c.line) {
            EXPECT_EQ(host::errors().size(), before) << c.arg << ": " << host::errors().back();
            continue;
        }
        ASSERT_EQ(host::errors().size(), before + 1) << c.arg;
        EXPECT_EQ(host::errors().back(), c.line);
    }
}

// A refused angle or order keeps the digits that put it beyond its bound.
TEST_F(Said, OrbaheadShowsARefusedNumberAsItCame)
{
    const struct {
        const char* selector;
        const char* words;
        const char* line;
    } cases[] = {
        {"ypr", "3600.001 0 0", "orbahead: ypr 3600.001 0 0 refused: angles must be finite, within -3600..3600 degrees"},
        {"list", "ypr 0 -3600.0002 0.1",
         "orbahead: /ypr 0 -3600.0002 0.1 refused: angles must be finite, within -3600..3600 degrees"},
        {"ypr", "1e30 0 0", "orbahead: ypr 1e+30 0 0 refused: angles must be finite, within -3600..3600 degrees"},
        {"quaternion", "0 0 0 0", "orbahead: quaternion 0 0 0 0 refused: a quaternion must be finite and not zero"},
        {"quaternion", "0.3 inf 0 0",
         "orbahead: quaternion 0.3 inf 0 0 refused: a quaternion must be finite and not zero"},
        {"order", "-0.0001", "orbahead: order -0.0001 refused: orbaproc~'s orders are 0 to 5"},
        {"order", "6.0000005", "orbahead: order 6.0000005 refused: orbaproc~'s orders are 0 to 5"},
    };
    for (const auto& c : cases) {
        host::Object o("orbahead");
        const size_t before = host::errors().size();
        // the number as Pd reads it into its float type
        const t_float n = sizeof(t_float) == sizeof(float) ? std::strtof(c.words, nullptr) : std::strtod(c.words, nullptr);
        if (std::string(c.selector) == "order") o.send("order", n);
        else o.sendWords(c.selector, c.words);
        ASSERT_EQ(host::errors().size(), before + 1) << c.words;
        EXPECT_EQ(host::errors().back(), c.line);
    }
}

TEST_F(Said, OrbaheadCountsOneUnknownMessageInTheSingular)
{
    host::Object o("orbahead");
    o.sendWords("list", "foo 1");
    host::clearLog();
    o.send("verbose", 1);
    EXPECT_EQ(host::console(), std::vector<std::string>{"orbahead: 1 unknown message so far"});
    o.sendWords("list", "bar 1");
    EXPECT_EQ(host::console().back(), "orbahead: unknown address /bar ignored (2 unknown messages so far)");

    host::Object fresh("orbahead");
    fresh.send("verbose", 1);
    host::clearLog();
    fresh.sendWords("list", "foo 1");
    EXPECT_EQ(host::console(), std::vector<std::string>{"orbahead: unknown address /foo ignored (1 unknown message so far)"});
}

// Each of Debian's presets above first order is refused with the order its
// name gives (NhMv: horizontal order N, vertical M; the higher counts).
TEST_F(Said, OrbaspkNamesTheOrderOfARefusedPreset)
{
    const char* folder = "/usr/share/ambdec/presets";
    DIR* d = opendir(folder);
    if (!d) GTEST_SKIP() << folder << " is not installed";
    const char* const ordinals[] = {"", "first", "second", "third", "fourth", "fifth"};
    int refused = 0, third = 0;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // NAME-NhMv[...].ambdec: N the horizontal order, M the vertical, after
        // the last dash they follow.
        if (name.size() < 7 || name.compare(name.size() - 7, 7, ".ambdec")) continue;
        int h = -1, v = -1;
        for (size_t dash = name.find('-'); dash != std::string::npos; dash = name.find('-', dash + 1)) {
            int a, b;
            char hv[3] = "";
            if (std::sscanf(name.c_str() + dash + 1, "%1d%1[h]%1d%1[v]", &a, hv, &b, hv + 1) == 4) h = a, v = b;
        }
        if (h < 0) continue;
        const int order = std::max(h, v);
        if (order < 2) continue;
        const size_t before = host::errors().size();
        host::Object o("orbaspk~", name);
        EXPECT_FALSE(o.ok()) << name;
        ASSERT_EQ(host::errors().size(), before + 1) << name;
        EXPECT_EQ(host::errors().back(),
                  std::string("orbaspk~: ") + ordinals[order] + "-order preset: orbalib~ is first order (" + name + ")");
        refused++;
        third += order == 3;
    }
    closedir(d);
    EXPECT_GT(refused, 0);
    EXPECT_GT(third, 0);
}

}  // namespace
