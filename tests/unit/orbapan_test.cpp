// orbapan~: registration, defaults, the parameter messages, and what the two
// sources become in W, X, Y, Z.
#include <cstddef>
#include <limits>
#include <random>

#include "encode/orbapan/orbapan.h"
#include "engine/glide.h"
#include "pd/frame.h"
#include "support.h"

namespace {

// Both serve as message arguments and as input samples. The tests expect different handling as
// arguments: an infinity clamps to the end of the range, while a NaN leaves the stored value
// alone.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Long enough for every glide to settle (0.999^20000 is about 2e-9).
constexpr size_t kSettled = 20000;
// The default volume's gain, 10^(-1/3) (-6.7 dB).
const double kLevel = std::pow(10.0, -1.0 / 3);

// Typed view of the object's own record, so that a test can read parameters, targets and gains
// that no outlet shows.
t_orbapan_tilde* rec(host::Object& o) { return o.as<t_orbapan_tilde>(); }

// The last sample of W, X, Y, Z after `length` samples of steady inputs.
std::array<float, 4> settled(host::Object& o, float left, float right, size_t length = kSettled)
{
    // The glides live in the object, so a second run on the same object carries on from where this
    // one stopped; ChangesGlideInWithoutAStep depends on that. A length shorter than kSettled
    // returns a value still on its way to the target.
    auto out = host::run(o, {constant(length, left), constant(length, right)}, 4);
    return {out[0].back(), out[1].back(), out[2].back(), out[3].back()};
}

using PanRegistration = Loaded;

TEST_F(PanRegistration, RegistersSixteenMessagesThenVerboseThenGlideInOrder)
{
    // The log also holds calls that are not about this class. The prefix and the name with a space
    // before it pick out its registration calls, and comparing the whole list then checks their
    // order and rules out extra ones.
    std::vector<std::string> mine;
    for (const auto& c : host::calls())
        if (c.rfind("class_", 0) == 0 && c.find(" orbapan~") != std::string::npos) mine.push_back(c);
    std::vector<std::string> expected = {"class_new orbapan~ size=" + std::to_string(orba::objectSize<t_orbapan_tilde>()) +
                                             " flags=0 A_DEFFLOAT",
                                         "class_addmethod orbapan~ dsp A_CANT"};
    for (const char* sel : {"azl", "azr", "ell", "elr", "ztl", "ztr", "fil", "fir", "disl", "disr", "cenl",
                            "cenr", "dfacl", "dfacr", "voll", "volr", "verbose", "glide"})
        expected.push_back(std::string("class_addmethod orbapan~ ") + sel + " A_DEFFLOAT");
    // Pd uses this offset to find the float that stands in for the first inlet's signal when
    // nothing is connected, so it has to be that of x_f.
    expected.push_back("class_domainsignalin orbapan~ " + std::to_string(offsetof(t_orbapan_tilde, x_f)));
    EXPECT_EQ(mine, expected);
    // The class is the first the loader registers.
    EXPECT_EQ(host::calls()[0].rfind("class_new orbapan~", 0), 0u);
}

TEST_F(PanRegistration, CreationMakesTwoInletsFourOutletsAndPostsNothing)
{
    // Drops what registration logged, leaving just the calls made by creation.
    host::clearLog();
    host::Object o("orbapan~", 3);
    // One inlet_new gives two inlets because the first signal inlet comes with the class. The
    // argument 3 adds nothing to the calls.
    EXPECT_EQ(host::calls(), (std::vector<std::string>{"pd_new orbapan~", "inlet_new signal signal",
                                                        "outlet_new signal", "outlet_new signal",
                                                        "outlet_new signal", "outlet_new signal"}));
    EXPECT_EQ(o.inlets(), 2);
    EXPECT_EQ(o.outlets(), 4);
}

TEST_F(PanRegistration, RecordStartsWithTheHeaderThenVerbose)
{
    // Pd treats a pointer to the record as a pointer to its t_object, so the header must sit at
    // offset 0.
    EXPECT_EQ(offsetof(t_orbapan_tilde, x_obj), 0u);
    EXPECT_EQ(offsetof(t_orbapan_tilde, x_f), sizeof(t_object));
    EXPECT_EQ(offsetof(t_orbapan_tilde, verbose), sizeof(t_object) + sizeof(t_float));
    EXPECT_EQ(offsetof(t_orbapan_tilde, azl), offsetof(t_orbapan_tilde, verbose) + sizeof(t_float));
    // The float parameters of both sides come before the converted angles, and the left side's
    // gains come before the right side's angle.
    EXPECT_LT(offsetof(t_orbapan_tilde, cenr), offsetof(t_orbapan_tilde, azlrad));
    EXPECT_LT(offsetof(t_orbapan_tilde, zl_gain), offsetof(t_orbapan_tilde, azrrad));
}

TEST_F(PanRegistration, DspSchedulesThePerformRoutineWithEveryVector)
{
    host::Object o("orbapan~");
    // Six vectors: two inlets followed by four outlets, the order in which the buffer-sharing test
    // at the end also lists them.
    expectScheduled(o, 6, orbapan_tilde_perform4);
}

using PanDefaults = Loaded;

TEST_F(PanDefaults, ProgramWritesTheTableStraightIntoTheFields)
{
    host::Object o("orbapan~");
    const t_orbapan_tilde* x = rec(o);
    EXPECT_EQ(x->verbose, 0);
    // Indexes the eight parameters of a side as an array starting at its azimuth. This works
    // because they are consecutive floats in the same order on both sides; moving a field in the
    // record means changing the indices here.
    for (const t_float* side : {&x->azl, &x->azr}) {
        // azimuth, elevation, zt, fi, vol, dis, dfac, cen
        EXPECT_EQ(side[0], 1);
        EXPECT_EQ(side[1], 0.5f);
        EXPECT_EQ(side[2], 0.707f);
        EXPECT_EQ(side[3], 1);
        EXPECT_EQ(side[4], k6dBPoint);
        EXPECT_EQ(side[5], 0.1f);
        EXPECT_EQ(side[6], 0.75f);
        EXPECT_EQ(side[7], 0.1f);
    }
    // Set to 0, not derived from azl 1 (which would give -2 pi).
    EXPECT_EQ(x->azlrad, 0);
    EXPECT_EQ(x->azrrad, 0);
    EXPECT_EQ(x->ellrad, 0);
    EXPECT_EQ(x->elrrad, 0);
    // With the gains at 0, a new object starts silent and glides up, which
    // FadesInFromSilenceAtCreation listens for.
    for (double v : {x->wl_target, x->xl_target, x->yl_target, x->zl_target, x->wr_target, x->xr_target,
                     x->yr_target, x->zr_target, x->wl_gain, x->xl_gain, x->yl_gain, x->zl_gain, x->wr_gain,
                     x->xr_gain, x->yr_gain, x->zr_gain})
        EXPECT_EQ(v, 0);
}

TEST_F(PanDefaults, ProgramReturnsTheInstance)
{
    host::Object o("orbapan~");
    EXPECT_EQ(orbapanProgram(rec(o)), rec(o));
}

// ------------------------------------------------------------------ messages

struct MessageCase {
    const char* selector;
    float arg;
    // Offsets instead of member pointers let one test body both read the field and leave its bytes
    // out of the comparison of the whole record.
    size_t field;  // offsetof the float field
    float stored;
    // Offset 0 can mark "no conversion" because the Pd header is there, never an angle.
    size_t converted;  // offsetof the radian field, or 0
    double radians;
};

// googletest finds this overload by argument-dependent lookup and uses it to name the failing row;
// otherwise it would print the struct as raw bytes.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.selector << " " << c.arg; }

#define F(name) offsetof(t_orbapan_tilde, name)
// Azimuth converts to -2 pi times the value, elevation to pi times (value - 0.5), both after
// clamping: azl 1.5 is stored as 1 and gives -2 pi, not -3 pi. Distance and centre size have
// floors above zero, 0.01 and 0.0001, so disl 0.005 is stored as 0.01. The other parameters clamp
// to 0..1, and infinities clamp like any number out of range.
const MessageCase kMessages[] = {
    {"azl", 0.25f, F(azl), 0.25f, F(azlrad), -M_PI / 2},
    {"azl", 1.5f, F(azl), 1, F(azlrad), -2 * M_PI},
    {"azl", -0.2f, F(azl), 0, F(azlrad), 0},
    {"azr", 0.75f, F(azr), 0.75f, F(azrrad), -1.5 * M_PI},
    {"ell", 0, F(ell), 0, F(ellrad), -M_PI / 2},
    {"ell", 1, F(ell), 1, F(ellrad), M_PI / 2},
    {"elr", 0.5f, F(elr), 0.5f, F(elrrad), 0},
    {"elr", 7, F(elr), 1, F(elrrad), M_PI / 2},
    {"ztl", 0.3f, F(ztl), 0.3f, 0, 0},
    {"ztr", -1, F(ztr), 0, 0, 0},
    {"fil", 2, F(fil), 1, 0, 0},
    {"fir", 0.6f, F(fir), 0.6f, 0, 0},
    {"disl", 0.005f, F(disl), 0.01f, 0, 0},
    {"disr", 0.5f, F(disr), 0.5f, 0, 0},
    {"cenl", 0, F(cenl), 0.0001f, 0, 0},
    {"cenr", 3, F(cenr), 1, 0, 0},
    {"dfacl", 0.2f, F(dfacl), 0.2f, 0, 0},
    {"dfacr", -kInf, F(dfacr), 0, 0, 0},
    {"voll", kInf, F(voll), 1, 0, 0},
    {"volr", 0.4f, F(volr), 0.4f, 0, 0},
};
#undef F

// Loaded is already a test fixture, so the parameter comes in through WithParamInterface instead
// of TestWithParam.
class PanMessages : public Loaded, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(PanMessages, ClampStoreConvertAndTouchNothingElse)
{
    const MessageCase& c = GetParam();
    host::Object o("orbapan~");
    char* x = reinterpret_cast<char*>(rec(o));
    // Snapshot of the fresh object, taken before the message, for the byte comparison below.
    std::vector<char> before(x, x + sizeof(t_orbapan_tilde));
    host::clearLog();
    o.send(c.selector, c.arg);
    t_float stored;
    // Copied out through memcpy because the field is known just by its byte offset.
    std::memcpy(&stored, x + c.field, sizeof stored);
    EXPECT_EQ(stored, c.stored);
    if (c.converted) {
        double rad;
        std::memcpy(&rad, x + c.converted, sizeof rad);
        // Exact equality: the angle must be computed in double from the clamped value, without a
        // detour through float.
        EXPECT_EQ(rad, c.radians);
    }
    // Every other byte of the record, the other source's above all, is as it was.
    for (size_t i = 0; i < sizeof(t_orbapan_tilde); i++) {
        // Skips the bytes that the message is meant to write. The targets are among the bytes
        // still compared, so a message may not compute them itself; azl 0.25 would otherwise move
        // the Y target away from 0.
        if (i >= c.field && i < c.field + sizeof(t_float)) continue;
        if (c.converted && i >= c.converted && i < c.converted + sizeof(double)) continue;
        ASSERT_EQ(x[i], before[i]) << "byte " << i;
    }
    EXPECT_TRUE(host::console().empty());
}

// Selectors repeat in the table and test names must be unique, so the row index is appended: azl0,
// azl1, azl2, azr3.
INSTANTIATE_TEST_SUITE_P(Table, PanMessages, ::testing::ValuesIn(kMessages),
                         [](const auto& info) { return std::string(info.param.selector) + std::to_string(info.index); });

using PanMessageRules = Loaded;

TEST_F(PanMessageRules, NoArgumentCountsAsZeroThenClamps)
{
    host::Object o("orbapan~");
    // A_DEFFLOAT supplies 0 for a missing argument, which is below the floor of the distance and
    // centre size: disl ends at 0.01 and cenl at 0.0001.
    o.send("disl");
    o.send("disr");
    o.send("cenl");
    o.send("cenr");
    o.send("azl");
    o.send("voll");
    const t_orbapan_tilde* x = rec(o);
    EXPECT_EQ(x->disl, 0.01f);
    EXPECT_EQ(x->disr, 0.01f);
    EXPECT_EQ(x->cenl, 0.0001f);
    EXPECT_EQ(x->cenr, 0.0001f);
    EXPECT_EQ(x->azl, 0);
    // -2 pi times 0 is a negative zero. The comparison takes both zeros as equal, so the sign is
    // not pinned down.
    EXPECT_EQ(x->azlrad, -0.0);
    EXPECT_EQ(x->voll, 0);
    // Stored as the nearest 32-bit floats, not as the decimals.
    EXPECT_NE(double(x->disl), 0.01);
    EXPECT_NE(double(x->cenl), 0.0001);
}

TEST_F(PanMessageRules, NanArgumentIsIgnored)
{
    host::Object o("orbapan~");
    // Moves azl off its default first, so that keeping the old value can be told apart from
    // falling back to the default.
    o.send("azl", 0.25f);
    o.send("azl", kNan);
    o.send("disl", kNan);
    EXPECT_EQ(rec(o)->azl, 0.25f);
    EXPECT_EQ(rec(o)->azlrad, -M_PI / 2);
    EXPECT_EQ(rec(o)->disl, 0.1f);
}

TEST_F(PanMessageRules, VerbosePostsTheClampedValueOnlyWhileExactlyOne)
{
    host::Object o("orbapan~");
    host::clearLog();
    o.send("azl", 0.25f);  // a fresh object is silent
    o.send("verbose", 0.5f);
    o.send("azl", 0.25f);
    o.send("verbose", 2);  // stored as 2, not clamped to 1
    EXPECT_EQ(rec(o)->verbose, 2);
    o.send("azl", 0.25f);
    o.send("verbose", -3);
    EXPECT_EQ(rec(o)->verbose, -3);
    EXPECT_TRUE(host::console().empty());
    o.send("verbose", 1);
    EXPECT_TRUE(host::console().empty());  // verbose itself posts nothing
    o.send("azl", 0.25f);
    o.send("disl", 0.005f);
    o.send("volr", 1.5f);
    o.send("ztr", 0.5f);
    // The values shown are those after clamping: disl 0.005 posts 0.010000 and volr 1.5 posts
    // 1.000000.
    EXPECT_EQ(host::console(), (std::vector<std::string>{"Changed azl to 0.250000\n", "Changed disl to 0.010000\n",
                                                          "Changed volr to 1.000000\n", "Changed ztr to 0.500000\n"}));
    o.send("verbose", 0);
    o.send("azl", 0.5f);
    // The console was not cleared, so the four lines from above are still there and a fifth would
    // mean that verbose 0 had posted.
    EXPECT_EQ(host::console().size(), 4u);
}

TEST_F(PanMessageRules, EveryMessagePostsItsOwnName)
{
    host::Object o("orbapan~");
    o.send("verbose", 1);
    const char* sels[] = {"azl", "azr", "ell", "elr", "ztl", "ztr", "fil", "fir",
                          "disl", "disr", "cenl", "cenr", "dfacl", "dfacr", "voll", "volr"};
    for (const char* s : sels) {
        host::clearLog();
        // 0.5 lies inside the range of all sixteen parameters, so no clamp changes it and one
        // expected text fits them all.
        o.send(s, 0.5f);
        EXPECT_EQ(host::console(), std::vector<std::string>{std::string("Changed ") + s + " to 0.500000\n"});
    }
}

// ------------------------------------------------------------- the two laws

TEST(PanLaws, VolumeCorners)
{
    // In decibels the corners are 0 at volume 1, -20 at 0.5, -68 at 0.2 and -116 at 0. The last
    // two rows check that a piece is straight in decibels: 0.75 lies midway between 0.5 and 1 and
    // gives -10 dB, 0.35 lies midway between 0.2 and 0.5 and gives -44 dB.
    struct {
        double v, gain;
    } cases[] = {{1, 1}, {0.5, 0.1}, {0.2, std::pow(10.0, -3.4)}, {0, std::pow(10.0, -5.8)},
                 {0.75, std::pow(10.0, -0.5)}, {0.35, std::pow(10.0, -2.2)}};
    // Compared as a ratio, since the smallest gain is about 1.6e-6 and an absolute tolerance of
    // 1e-9 would be loose there.
    for (const auto& c : cases) EXPECT_NEAR(gainLaw(nullptr, c.v) / c.gain, 1, 1e-9) << c.v;
    // The three pieces meet without a step.
    EXPECT_NEAR(gainLaw(nullptr, 0.5 - 1e-12) / gainLaw(nullptr, 0.5), 1, 1e-9);
    EXPECT_NEAR(gainLaw(nullptr, 0.2 - 1e-12) / gainLaw(nullptr, 0.2), 1, 1e-9);
}

TEST(PanLaws, DistanceCostsSixPointNineDecibelsPerDoublingAtFactorOne)
{
    // A zeroed record without a Pd object is enough here: the law reads just the distance, centre
    // size and factor set below.
    t_orbapan_tilde x{};
    x.dfacl = 1, x.cenl = 0.1f, x.disl = 0.1f;
    EXPECT_EQ(distancingLeft(&x, kdBFactor), 1);  // on the edge: exactly 1
    x.disl = 0.2f;
    // The law depends on distance over centre size. 0.2 / 0.1 is one doubling, -6.93 dB at factor
    // 1; the factor scales the decibels, so 0.75 gives -5.20 and 0 gives no loss. A ratio of 10000
    // is about 13.3 doublings, hence -92 dB.
    EXPECT_NEAR(20 * std::log10(distancingLeft(&x, kdBFactor)), -6.93, 0.01);
    x.dfacl = 0.75f;
    EXPECT_NEAR(20 * std::log10(distancingLeft(&x, kdBFactor)), -5.20, 0.01);
    x.dfacl = 0;
    EXPECT_EQ(distancingLeft(&x, kdBFactor), 1);
    x.dfacl = 1, x.disl = 1, x.cenl = 0.0001f;
    EXPECT_NEAR(distancingLeft(&x, kdBFactor), 2.5e-5, 0.05e-5);  // -92 dB
    // The right side reads only its own fields.
    x.dfacr = 1, x.disr = 0.4f, x.cenr = 0.1f;
    // 0.4 / 0.1 is two doublings, twice -6.93 dB. The left side is then read again to show that
    // setting the right side's fields did not move it.
    EXPECT_NEAR(20 * std::log10(distancingRight(&x, kdBFactor)), -13.86, 0.01);
    EXPECT_NEAR(distancingLeft(&x, kdBFactor), 2.5e-5, 0.05e-5);
}

// ------------------------------------------------------------ the encoding

using PanEncoding = Loaded;

TEST_F(PanEncoding, DefaultsPutTheLeftSourceAheadAfterTheFadeIn)
{
    host::Object o("orbapan~");
    const auto out = settled(o, 1, 0);
    // W carries the default zt of 0.707, X the default fi of 1. The default distance equals the
    // centre size, so neither the centre zone nor the distance law changes the level.
    EXPECT_NEAR(out[0], 0.707 * kLevel, 1e-6);
    EXPECT_NEAR(out[1], kLevel, 1e-6);
    // Only the offsets remain on Y and Z.
    for (int c : {2, 3}) {
        EXPECT_GT(out[c], 0);
        EXPECT_LT(out[c], 1e-19);
    }
}

TEST_F(PanEncoding, FadesInFromSilenceAtCreation)
{
    host::Object o("orbapan~");
    auto out = host::run(o, {constant(5000, 1), constant(5000, 0)}, 4);
    EXPECT_LT(out[1][0], 1e-6);
    // A glide covers 0.001 of the remaining way per sample. 0.999^1000 is about 1/e, so after 1000
    // samples the gain has made 63 % of its way, about 0.293 of 0.464.
    EXPECT_NEAR(out[1][999], kLevel * (1 - std::exp(-1.0)), 0.002);
    // The strict rise holds over 5000 samples because the last steps are still about 3e-6, well
    // above float resolution. Over a fully settled run the steps would round away and neighbouring
    // samples would be equal.
    for (size_t i = 1; i < out[1].size(); i++) {
        EXPECT_GT(out[1][i], out[1][i - 1]);
        ASSERT_LT(out[1][i] - out[1][i - 1], 0.001 * kLevel) << i;
    }
}

struct Direction {
    const char* selector;
    float value;
    // Components of the unit vector towards the source, with x to the front, y to the left and z
    // up.
    double x, y, z;  // as multiples of the first-order gain
};

TEST_F(PanEncoding, DirectionsFollowTheClockwiseConvention)
{
    const Direction cases[] = {
        {"azl", 0.25f, 0, -1, 0},   // to the right: Y negative
        {"azl", 0.5f, -1, 0, 0},    // behind
        {"azl", 0.75f, 0, 1, 0},    // to the left
        {"azl", 0, 1, 0, 0},        // ahead
        {"ell", 1, 0, 0, 1},        // straight up
        {"ell", 0, 0, 0, -1},       // straight down
        {"ell", 0.75f, M_SQRT1_2, 0, M_SQRT1_2},
    };
    for (const Direction& d : cases) {
        // A new object per row, so an elevation row keeps the default azimuth, straight ahead. ell
        // 0.75 is then 45 degrees up and splits evenly between X and Z.
        host::Object o("orbapan~");
        o.send(d.selector, d.value);
        const auto out = settled(o, 1, 0);
        // W has no direction, so the same value is expected in all the rows.
        EXPECT_NEAR(out[0], 0.707 * kLevel, 1e-6) << d.selector << " " << d.value;
        EXPECT_NEAR(out[1], d.x * kLevel, 1e-6) << d.selector << " " << d.value;
        EXPECT_NEAR(out[2], d.y * kLevel, 1e-6) << d.selector << " " << d.value;
        EXPECT_NEAR(out[3], d.z * kLevel, 1e-6) << d.selector << " " << d.value;
    }
}

TEST_F(PanEncoding, RightSourceHasItsOwnDirection)
{
    host::Object o("orbapan~");
    // The two azimuths point to opposite sides and just the right inlet is fed. Had the right
    // source used azl, Y would come out as -kLevel.
    o.send("azr", 0.75f);
    o.send("azl", 0.25f);
    const auto out = settled(o, 0, 1);
    EXPECT_NEAR(out[2], kLevel, 1e-6);  // the right inlet's source is on the left
    EXPECT_NEAR(out[1], 0, 1e-6);
}

struct Weights {
    std::vector<std::pair<const char*, float>> messages;
    double w, xyz;  // expected W and X gains
};

TEST_F(PanEncoding, WeightsCentreZoneDistanceAndVolume)
{
    const double vol = kLevel;
    // The first two rows show that zt scales W alone and fi the first-order channels alone. Inside
    // the centre zone, with r = distance / centre size, W is multiplied by 2 - r and X by r: 0.05
    // / 0.1 gives 1.5 and 0.5, 0.01 / 1 gives 1.99 and 0.01. Both factors are 1 at the edge, and
    // beyond it W and X fall together by the distance law.
    const Weights cases[] = {
        {{{"ztl", 0}}, 0, vol},
        {{{"fil", 0.5f}}, 0.707 * vol, 0.5 * vol},
        // Half-way into the centre zone: W rises by half, X falls by half.
        {{{"disl", 0.05f}}, 0.707 * vol * 1.5, 0.5 * vol},
        // The smallest distance in the widest zone: 1 % of the edge's first order.
        {{{"cenl", 1}, {"disl", 0.01f}}, 0.707 * vol * 1.99, 0.01 * vol},
        // One doubling beyond the zone: 5.2 dB at the default factor, 6.93 at 1.
        {{{"disl", 0.2f}}, 0.707 * vol * std::pow(10, -5.199 / 20), vol * std::pow(10, -5.199 / 20)},
        {{{"disl", 0.2f}, {"dfacl", 1}}, 0.707 * vol * std::pow(10, -6.931 / 20),
         vol * std::pow(10, -6.931 / 20)},
        // No law: the distance changes nothing.
        {{{"dfacl", 0}, {"disl", 1}}, 0.707 * vol, vol},
        {{{"disl", 1}, {"cenl", 0.0001f}, {"dfacl", 1}}, 0.707 * vol * 2.48e-5, vol * 2.48e-5},
        {{{"voll", 1}}, 0.707, 1},
        {{{"voll", 0.5f}}, 0.0707, 0.1},
        {{{"voll", 0.2f}}, 0.707 * std::pow(10, -3.4), std::pow(10, -3.4)},
        {{{"voll", 0}}, 0.707 * std::pow(10, -5.8), std::pow(10, -5.8)},
    };
    for (const Weights& c : cases) {
        host::Object o("orbapan~");
        std::string what;
        for (const auto& [sel, v] : c.messages) {
            o.send(sel, v);
            what += std::string(sel) + " " + std::to_string(v) + " ";
        }
        const auto out = settled(o, 1, 0);
        // A tolerance of 0.1 % of the expected value, plus a small constant for the ztl 0 row,
        // where the expected W is 0 but the offsets remain.
        EXPECT_NEAR(out[0], c.w, 1e-3 * std::abs(c.w) + 1e-12) << what;
        EXPECT_NEAR(out[1], c.xyz, 1e-3 * std::abs(c.xyz) + 1e-12) << what;
    }
}

TEST_F(PanEncoding, SilenceGivesTwoOffsetsNeverZeroNorDenormal)
{
    host::Object o("orbapan~");
    o.send("azl", 0.3f);
    o.send("ell", 0.8f);
    o.send("voll", 0);
    // The gains are still gliding during this run, yet with zero input they contribute nothing:
    // what is left is one offset of 1e-20 per side, far above the denormal range of a float.
    auto out = host::run(o, {constant(6000, 0), constant(6000, 0)}, 4);
    for (int c = 0; c < 4; c++)
        for (float v : out[c]) {
            ASSERT_FALSE(isDenormal(v));
            ASSERT_NEAR(v, 2e-20, 0.01e-20);
        }
}

TEST_F(PanEncoding, IdenticalSidesGiveExactlyTwiceOneSide)
{
    ORBA_FLOAT_SAMPLES_ONLY("the silent side's 1e-20 vanishes in a float sum, not in a double one");
    std::vector<t_sample> in(3000);
    for (size_t i = 0; i < in.size(); i++) in[i] = 0.2f + 0.5f * std::sin(0.01f * i);
    host::Object both("orbapan~"), one("orbapan~");
    for (host::Object* o : {&both, &one})
        for (const char* s : {"azl", "azr"}) o->send(s, 0.3f);
    // Both objects have the same settings on both sides, so their gains move alike. Z is left out
    // of the comparison: at the default elevation it holds nothing but the offsets, which do not
    // double when the second side gets a signal.
    const auto twice = host::run(both, {in, in}, 4);
    const auto single = host::run(one, {in, constant(in.size(), 0)}, 4);
    // From the first block on the contributions are far above the offsets,
    // which then vanish in the rounding of the single side.
    for (int c = 0; c < 3; c++)
        for (size_t i = 64; i < in.size(); i++) ASSERT_EQ(twice[c][i], 2 * single[c][i]) << c << " " << i;
}

TEST_F(PanEncoding, ChangesGlideInWithoutAStep)
{
    host::Object o("orbapan~");
    // Brings the gains to rest at the default volume, so that the change below starts from a known
    // level.
    settled(o, 1, 0);
    o.send("voll", 1);  // X from 10^(-1/3) to 1
    auto out = host::run(o, {constant(4000, 1), constant(4000, 0)}, 4);
    // After about 1000 samples 63 % of the way from 0.464 to 1 is done, about 0.803. The largest
    // single step is 0.001 of that distance, near 0.00054, which the bound of 0.001 below leaves
    // room for.
    EXPECT_NEAR(out[1][1000], kLevel + (1 - kLevel) * (1 - std::exp(-1.0)), 0.002);
    EXPECT_NEAR(out[1][0], kLevel, 0.001);
    for (size_t i = 1; i < out[1].size(); i++) ASSERT_LT(std::abs(out[1][i] - out[1][i - 1]), 0.001) << i;
}

TEST_F(PanEncoding, BadInputSamplesNeverReachTheGains)
{
    std::vector<t_sample> clean(4000), bad;
    for (size_t i = 0; i < clean.size(); i++) clean[i] = 0.7f * std::sin(0.02f * i);
    bad = clean;
    // Must list the same positions as the assignments below, since these samples are left out of
    // the comparison.
    const size_t hit[] = {100, 101, 500, 1030, 2047};
    bad[100] = kNan, bad[101] = kInf, bad[500] = -kInf, bad[1030] = kNan, bad[2047] = 3e38f;
    host::Object a("orbapan~"), b("orbapan~");
    for (host::Object* o : {&a, &b}) o->send("azl", 0.4f), o->send("azr", 0.1f);
    const auto good = host::run(a, {clean, clean}, 4);
    const auto got = host::run(b, {bad, clean}, 4);
    for (int c = 0; c < 4; c++)
        for (size_t i = 0; i < clean.size(); i++) {
            if (std::find(std::begin(hit), std::end(hit), i) != std::end(hit)) continue;
            // Compared bit by bit: the gains do not depend on the input, so a bad sample may alter
            // its own output sample and no other.
            ASSERT_EQ(bits(got[c][i]), bits(good[c][i])) << c << " " << i;
        }
    const t_orbapan_tilde* x = rec(b);
    for (double g : {x->wl_gain, x->xl_gain, x->yl_gain, x->zl_gain, x->wr_gain, x->xr_gain, x->yr_gain,
                     x->zr_gain})
        EXPECT_TRUE(std::isfinite(g));
}

// Pd may hand an outlet the buffer of an inlet: any pairing gives the same samples.
TEST_F(PanEncoding, SharedInputAndOutputBuffersGiveTheSameSamples)
{
    const int block = 64;
    std::vector<std::vector<t_sample>> in(2, std::vector<t_sample>(block));
    for (int i = 0; i < block; i++) in[0][i] = std::sin(0.3f * i), in[1][i] = std::cos(0.17f * i);
    // Brings each object to the same state before the block under test. After 3000 samples about 5
    // % of each glide is left, so the gains still move during the block, and the raised right
    // source puts a signal on Z too.
    auto prime = [](host::Object& o) {
        o.send("azl", 0.2f), o.send("azr", 0.6f), o.send("elr", 0.9f);
        settled(o, 0.5f, 0.5f, 3000);
    };
    host::Object ref("orbapan~");
    prime(ref);
    const auto expected = host::run(ref, in, 4, block);
    for (int input = 0; input < 2; input++)
        for (int output = 0; output < 4; output++) {
            host::Object o("orbapan~");
            prime(o);
            // A fresh copy for each pairing, because the perform routine writes its output over
            // the shared input.
            auto bufs = in;
            std::vector<std::vector<t_sample>> outs(4, std::vector<t_sample>(block));
            std::vector<t_sample*> vecs = {bufs[0].data(), bufs[1].data()};
            for (auto& b : outs) vecs.push_back(b.data());
            // Replaces one outlet's buffer with the inlet's. A routine that wrote this outlet
            // before it had read both inputs for that sample would then feed its own output back
            // in and differ from the reference.
            vecs[2 + output] = bufs[input].data();
            ASSERT_TRUE(o.dsp(vecs, block));
            o.perform();
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(std::vector<t_sample>(vecs[2 + k], vecs[2 + k] + block), expected[k])
                    << "inlet " << input << " shared with outlet " << output;
        }
}

}  // namespace
