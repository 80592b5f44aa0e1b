// The loader and the conventions every class shares.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include <unistd.h>

#include <cstdio>

#include "engine/glide.h"
#include "pd/classes.h"
#include "pd/files.h"
#include "pd/frame.h"
#include "support.h"

namespace {

using LoaderTest = Loaded;

TEST_F(LoaderTest, PostsFiveBannerLinesEndingInAnEmptyLine)
{
    const auto& lines = host::console();
    std::vector<std::string> banner;
    // Lines that mention "Decoder" are dropped before the count, so the five expected lines are
    // the banner alone.
    for (const auto& l : lines)
        if (l.find("Decoder") == std::string::npos) banner.push_back(l);
    ASSERT_EQ(banner.size(), 5u);
    EXPECT_EQ(banner[0].rfind("Loaded orbalib v" ORBALIB_VERSION " ", 0), 0u) << banner[0];
    // The first four lines must hold no line feed at all. The fifth may hold exactly one, as its
    // last character, which the two checks after the loop establish together.
    for (int i = 0; i < 4; i++) EXPECT_EQ(banner[i].find('\n'), std::string::npos) << banner[i];
    EXPECT_EQ(banner[4].back(), '\n');
    EXPECT_EQ(banner[4].find('\n'), banner[4].size() - 1);
}

TEST_F(LoaderTest, RegistersTheSevenClassesFirstInOrderThenTheNewOnes)
{
    std::vector<std::string> order;
    // The offset 10 is the length of "class_new ", so the class name runs from there to the next
    // space: "class_new orbapan~ ..." yields "orbapan~".
    for (const auto& c : host::calls())
        if (c.rfind("class_new ", 0) == 0) order.push_back(c.substr(10, c.find(' ', 10) - 10));
    // The seven first, in their order; the newer classes after them, every
    // class of the library's list under its name.
    const std::vector<std::string> seven = {"orbapan~", "orbadec~", "orbamic~", "orbaproc~",
                                            "orbazoom~", "orbaplane~", "orba2s~"};
    // Stops the test here if fewer than seven classes were registered, since begin() + 7 on the
    // next line would otherwise run past the end.
    ASSERT_GE(order.size(), seven.size());
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 7), seven);
    std::vector<std::string> listed;
    // A setup's name gives its class's: orbapan_tilde is "orbapan~".
    const auto className = [](std::string s) {
        // For "orbapan_tilde" the suffix is found at 7 and its six characters become "~". A name
        // without the suffix passes through unchanged.
        const size_t at = s.rfind("_tilde");
        return at == std::string::npos ? s : s.replace(at, 6, "~");
    };
// ORBA_CLASSES applies this macro to each entry of the class list, and # turns the entry into a
// string. Comparing whole vectors then catches a class that is missing, extra, registered twice or
// out of order.
#define ORBA_NAME(name) listed.push_back(className(#name));
    ORBA_CLASSES(ORBA_NAME)
#undef ORBA_NAME
    EXPECT_EQ(order, listed);
}

TEST_F(LoaderTest, EveryClassTakesOneOptionalFloatAndHasASignalInlet)
{
    for (const char* name : {"orbapan~", "orbadec~", "orbamic~", "orbaproc~", "orbazoom~",
                             "orbaplane~", "orba2s~"}) {
        const t_class* c = host::findClass(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->args, std::vector<t_atomtype>{A_DEFFLOAT}) << name;
        EXPECT_EQ(c->flags, CLASS_DEFAULT) << name;
        EXPECT_EQ(c->freer, nullptr) << name;
        EXPECT_GE(c->signalOnset, 0) << name;
        // An ASSERT, because methods[0] below would be undefined on an empty list.
        ASSERT_FALSE(c->methods.empty()) << name;
        EXPECT_EQ(c->methods[0].selector, "dsp") << name;
    }
}

TEST_F(LoaderTest, BannerComesAfterEveryClassIsRegistered)
{
    const auto& calls = host::calls();
    size_t lastRegistration = 0, firstBanner = calls.size();
    for (size_t i = 0; i < calls.size(); i++) {
        // Matches any logged call beginning with "class_", not just class_new, so whatever else
        // sets up a class must also precede the banner.
        if (calls[i].rfind("class_", 0) == 0) lastRegistration = i;
        if (calls[i].rfind("post Loaded", 0) == 0) firstBanner = std::min(firstBanner, i);
    }
    EXPECT_LT(lastRegistration, firstBanner);
}

// A record shaped like every class's: header, x_f, verbose, one parameter.
struct Record {
    // The object header stays first, as Pd requires of every object's structure: it treats a
    // pointer to the record as a pointer to its header.
    t_object x_obj;
    t_float x_f;
    t_float verbose;
    t_float level;
    double converted;
};

// A message handler in miniature: setParam is given the field, the bounds, the text to post and a
// converter. The converter's factor of 10 makes it visible in `converted` whether it ran and on
// which value.
void setLevel(Record* x, t_floatarg a)
{
    orba::setParam(x, x->level, a, {0.01f, 1.0f}, "Changed level to %f\n",
                   [x](double v) { x->converted = v * 10; });
}

// The record of an object of a class of the test's own, for the lines that name it.
class ParamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::reset();
        // The record needs a class because error lines begin with its name, as in the "probe~:
        // verbose: not a number" expected below.
        r.x_obj.ob_pd = class_new(gensym("probe~"), nullptr, nullptr, sizeof(Record), CLASS_DEFAULT, A_NULL);
    }
    // Zeroed for each test, so verbose starts at 0 and nothing is posted until a test sets it.
    Record r{};
};

TEST_F(ParamTest, ClampsStoresConvertsAndStaysSilentByDefault)
{
    struct Case {
        float arg, stored;
    } cases[] = {{0.5f, 0.5f}, {1.5f, 1.0f}, {-3.0f, 0.01f}, {0.005f, 0.01f},
                 {std::numeric_limits<float>::infinity(), 1.0f},
                 {-std::numeric_limits<float>::infinity(), 0.01f}};
    for (const Case& c : cases) {
        setLevel(&r, c.arg);
        EXPECT_EQ(r.level, c.stored) << c.arg;
        // The stored float, widened to double, is what reaches the converter. For -3 that is
        // double(0.01f) * 10, not exactly 0.1.
        EXPECT_EQ(r.converted, double(c.stored) * 10) << c.arg;
    }
    EXPECT_TRUE(host::console().empty());
}

TEST_F(ParamTest, LowerBoundIsTheNearestFloat)
{
    setLevel(&r, 0);
    EXPECT_EQ(r.level, 0.01f);
    EXPECT_NE(double(r.level), 0.01);
}

TEST_F(ParamTest, PostsOnlyWhenVerboseIsExactlyOne)
{
    // Written straight into the field, past setVerbose and its clamp. 0.999 and 2 show that the
    // condition is equality with 1, not a threshold or a non-zero test.
    for (float v : {0.0f, 0.5f, 2.0f, 0.999f}) {
        r.verbose = v;
        setLevel(&r, 0.25f);
    }
    EXPECT_TRUE(host::console().empty());
    r.verbose = 1;
    setLevel(&r, 0.25f);
    EXPECT_EQ(host::console(), std::vector<std::string>{"Changed level to 0.250000\n"});
}

TEST_F(ParamTest, NanArgumentChangesNothing)
{
    r.verbose = 1;
    setLevel(&r, 0.3f);
    // With verbose at 1 the first call has posted its line. Clearing the log lets the empty
    // console below prove that the NaN call posted nothing.
    host::clearLog();
    setLevel(&r, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(r.level, 0.3f);
    EXPECT_EQ(r.converted, double(0.3f) * 10);
    EXPECT_TRUE(host::console().empty());
}

TEST_F(ParamTest, VerboseClampsAndIgnoresNan)
{
    orba::setVerbose(&r, 2);
    EXPECT_EQ(r.verbose, 1);
    orba::setVerbose(&r, -1);
    EXPECT_EQ(r.verbose, 0);
    // A value between the two bounds, so that NaN being ignored can be told from NaN being clamped
    // to 0 or 1.
    orba::setVerbose(&r, 0.5f);
    EXPECT_TRUE(host::errors().empty());
    orba::setVerbose(&r, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(r.verbose, 0.5f);
    EXPECT_TRUE(host::console().empty());
    EXPECT_EQ(host::errors(), std::vector<std::string>{"probe~: verbose: not a number"});
}

TEST(Conversions, MapNormalisedValuesOntoAngles)
{
    // Azimuth turns negative with rising values: 0.25 of a turn is -2π × 0.25 = -π/2. The
    // comparisons are exact, so even a change in rounding shows.
    EXPECT_EQ(orba::azimuthRad(0.25), -M_PI / 2);
    EXPECT_EQ(orba::azimuthRad(1), -2 * M_PI);
    EXPECT_EQ(orba::azimuthRadPositive(0.5), M_PI);
    EXPECT_EQ(orba::elevationRad(0), -M_PI / 2);
    EXPECT_EQ(orba::elevationRad(0.5), 0);
    EXPECT_EQ(orba::elevationRad(1), M_PI / 2);
    EXPECT_EQ(orba::halfAngleRad(1), M_PI / 2);
    // These three points lie on 1 - 2a, which falls from 1 through 0 to -1.
    EXPECT_EQ(orba::amount(0), 1);
    EXPECT_EQ(orba::amount(0.5), 0);
    EXPECT_EQ(orba::amount(1), -1);
}

TEST(Glide, ReachesAbout63PercentAfterAThousandSamples)
{
    double w = 0;
    const double share = orba::targetShare(1);
    for (int i = 0; i < 64; i++) w = orba::glide(w, share);
    // The curve is close to 1 - exp(-n/1000): about 0.062 after 64 samples, 0.632 after 1000 and
    // 0.990 after 4600.
    EXPECT_NEAR(w, 0.06, 0.003);
    for (int i = 64; i < 1000; i++) w = orba::glide(w, share);
    EXPECT_NEAR(w, 1 - std::exp(-1.0), 0.001);
    double prev = w;
    for (int i = 1000; i < 4600; i++) {
        w = orba::glide(w, share);
        // Strictly greater at each step: the glide may neither stall nor step back on its way to
        // the target.
        EXPECT_GT(w, prev);
        prev = w;
    }
    EXPECT_NEAR(w, 0.99, 0.001);
}

TEST(Constants, HaveTheirPublishedValuesAndTypes)
{
    EXPECT_EQ(kAntiDenorm, 1e-20);
    EXPECT_EQ(kDtoR, M_PI / 180);
    EXPECT_EQ(kRtoD, 180 / M_PI);
    EXPECT_EQ(kLog2, 0.6);
    EXPECT_EQ(kdBFactor, -0.3);
    // The type matters as well as the value: 5/6 rounded to float differs from the double, so a
    // change of type would alter results computed from it.
    static_assert(std::is_same_v<decltype(k6dBPoint), const float>);
    EXPECT_EQ(k6dBPoint, static_cast<float>(5.0 / 6.0));
    EXPECT_EQ(kAvCoef1, 0.999);
    EXPECT_EQ(kAvCoef2, 0.001);
    EXPECT_EQ(kAzimuthFront, 0);
    EXPECT_EQ(kAzimuthCenter, 0);
    EXPECT_EQ(kAzimuthRear, M_PI);
    EXPECT_EQ(kAzimuthRearCenter, M_PI);
    EXPECT_EQ(kElevation, 0);
    EXPECT_EQ(kAngleCenter, 0);
    EXPECT_EQ(kAngleRearCenter, 0);
}

}  // namespace

namespace {

// A file of the test's own in a folder of its own, found the ways a patch's
// files are found.
class PatchFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::reset();
        // A writable array, because mkdtemp replaces the six X's in place. The assignment to
        // `folder` copies the result, which outlives this local buffer.
        char templ[] = "/tmp/orbalib-files-XXXXXX";
        folder = mkdtemp(templ);
        std::FILE* f = std::fopen((folder + "/set.txt").c_str(), "w");
        std::fputs("x", f);
        std::fclose(f);
    }
    void TearDown() override
    {
        // The file goes first, since rmdir removes only empty folders.
        std::remove((folder + "/set.txt").c_str());
        rmdir(folder.c_str());
        host::reset();
    }
    std::string folder;
};

TEST_F(PatchFileTest, FindsAbsoluteNamesAndNamesAlongTheSearchPath)
{
    EXPECT_EQ(orba::findPatchFile(nullptr, (folder + "/set.txt").c_str()), folder + "/set.txt");
    // The same bare name is looked up before and after the search path is set, so the path alone
    // accounts for the later hit. The nonexistent first entry must be passed over, not end the
    // search.
    EXPECT_EQ(orba::findPatchFile(nullptr, "set.txt"), "");
    host::setSearchPath({"/nonexistent", folder});
    EXPECT_EQ(orba::findPatchFile(nullptr, "set.txt"), folder + "/set.txt");
}

TEST_F(PatchFileTest, MissingOrEmptyNamesGiveNothing)
{
    // The folder is on the path, so an empty result comes from the name itself. An empty name
    // joined to it would point at the folder, which must not count as a file.
    host::setSearchPath({folder});
    EXPECT_EQ(orba::findPatchFile(nullptr, "other.txt"), "");
    EXPECT_EQ(orba::findPatchFile(nullptr, ""), "");
    EXPECT_EQ(orba::findPatchFile(nullptr, nullptr), "");
}

}  // namespace
