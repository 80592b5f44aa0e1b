#include "ambdec.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/constants.h"

namespace orba::spk {

namespace {

// Splits a line into words; a '#' starts a comment.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> w;
    // Without a '#', find gives npos and substr keeps the whole line. Extraction splits on any
    // whitespace, so a carriage return from a CRLF file vanishes too.
    std::istringstream s(line.substr(0, line.find('#')));
    std::string word;
    while (s >> word) w.push_back(word);
    return w;
}

// Accepts a word only if strtod consumes all of it: "2.5" passes, "2.5m" leaves a tail and fails.
// errno must be cleared first because strtod sets it on a range error but never resets it. The
// finite test is needed as strtod also reads "inf" and "nan". v may be overwritten even when the
// result is false.
bool number(const std::string& word, double& v)
{
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtod(word.c_str(), &end);
    return end && *end == '\0' && errno == 0 && std::isfinite(v);
}

// What one unit of this library's W, X, Y, Z is in a normalisation: FuMa is
// this library's own; SN3D has W at a source's full amplitude; N3D further
// raises first order by sqrt 3.
bool scaleOf(const std::string& name, double (&wxyz)[4])
{
    if (name == "fuma") {
        wxyz[0] = 1, wxyz[1] = wxyz[2] = wxyz[3] = 1;
    } else if (name == "sn3d") {
        // This library's W carries 0.707 of a source, so a coefficient written for a
        // full-amplitude W must grow by sqrt 2 to give the same feed.
        wxyz[0] = kSqrt2, wxyz[1] = wxyz[2] = wxyz[3] = 1;
    } else if (name == "n3d") {
        wxyz[0] = kSqrt2, wxyz[1] = wxyz[2] = wxyz[3] = kSqrt3;
    } else {
        return false;
    }
    return true;
}

// One matrix block as written, before any scaling. Its rows can be checked only once the
// loudspeaker and channel counts are known.
struct Band {
    std::vector<double> gains;               // order_gain, per order
    std::vector<std::vector<double>> rows;   // add_row coefficients
    bool seen = false;
};

// One preset's reading: the lines in turn (the blocks of loudspeakers and
// matrices, the settings), then the checks of the whole and the matrices
// and delays it makes. Every step is false with its reason in `why`.
struct Reader {
    Preset& out;
    std::string& why;
    int lineNo = 0;
    bool read = false;  // past the last line: reasons without a line number
    long mask = -1;                    // version 3: ACN channels
    int horOrder = -1, verOrder = -1;  // version 2: W X Y, and Z with a vertical order
    int declared = -1, bands = -1;
    std::string coeffScale, inputScale;
    bool delayComp = false, levelComp = false, ended = false;
    double xover = 0, xoverRatio = 0;
    Band band[2];
    int inBlock = 0;  // 0 none, 1 speakers, 2 lf / single, 3 hf
    int columns[4] = {}, count = 0;  // the matrices' columns as W X Y Z (0..3)
    double scale[4] = {};

    Reader(Preset& preset, std::string& reason) : out(preset), why(reason) {}

    bool say(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char buf[200];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buf, sizeof buf, format, args);
        va_end(args);
        why = buf;
        return false;
    }

    bool fail(const char* what) { return read ? say("%s", what) : say("line %d: %s", lineNo, what); }

    // A value read but beyond what it can mean: the line, the setting and
    // the word as written.
    bool beyond(const std::string& key, const std::string& word, const char* range)
    {
        return say("line %d: %s %.40s: %s", lineNo, key.c_str(), word.c_str(), range);
    }

    bool line(const std::vector<std::string>& w)
    {
        if (ended) return fail("text after /end");
        const std::string& key = w[0];
        if (inBlock && key == "/}") {
            inBlock = 0;
            return true;
        }
        if (inBlock == 1) return speaker(w);
        if (inBlock) return matrixLine(w, band[inBlock - 2]);
        if (key == "/end") {
            ended = true;
        } else if (key == "/speakers/{") {
            inBlock = 1;
        } else if (key == "/matrix/{" || key == "/lfmatrix/{" || key == "/hfmatrix/{") {
            const int which = key == "/hfmatrix/{" ? 1 : 0;
            if (band[which].seen) return fail("a matrix given twice");
            band[which].seen = true;
            inBlock = 2 + which;
        } else if (key != "/description" && key != "/version") {
            if (w.size() < 2) return fail("a setting without its value");
            return setting(key, w[1]);
        }
        return true;
    }

    bool speaker(const std::vector<std::string>& w)
    {
        if (w[0] != "add_spkr") return fail("expected add_spkr or /}");
        double dist, az, el;
        if (w.size() < 5 || !number(w[2], dist) || !number(w[3], az) || !number(w[4], el))
            return fail("add_spkr needs a name, distance, azimuth and elevation");
        if (dist <= 0) return fail("a loudspeaker distance must be above 0");
        out.names.push_back(w[1]);
        out.distances.push_back(dist);
        out.directions.push_back({az, el});
        return true;
    }

    bool matrixLine(const std::vector<std::string>& w, Band& b)
    {
        const std::string& key = w[0];
        std::vector<double> values;
        for (size_t i = 1; i < w.size(); i++) {
            double v;
            if (!number(w[i], v)) return fail("not a number in a matrix");
            if (std::fabs(v) > kMaxCoefficient) return beyond(key, w[i], "beyond -100..100");
            values.push_back(v);
        }
        if (key == "order_gain") b.gains = values;
        else if (key == "add_row") b.rows.push_back(values);
        else return fail("expected order_gain, add_row or /}");
        return true;
    }

    bool setting(const std::string& key, const std::string& val)
    {
        double v = 0;
        if (key == "/dec/chan_mask") {
            char* end = nullptr;
            mask = std::strtol(val.c_str(), &end, 16);
            if (!end || *end != '\0' || mask <= 0) return fail("/dec/chan_mask is not a hexadecimal mask");
        } else if (key == "/dec/hor_order" || key == "/dec/ver_order") {
            if (!number(val, v) || v < 0 || v != std::floor(v)) return fail("an order is not a whole number");
            if (v > kMaxOrder) return beyond(key, val, "an order above 10");
            (key == "/dec/hor_order" ? horOrder : verOrder) = static_cast<int>(v);
        } else if (key == "/dec/freq_bands") {
            if (!number(val, v) || (v != 1 && v != 2)) return fail("/dec/freq_bands must be 1 or 2");
            bands = static_cast<int>(v);
        } else if (key == "/dec/speakers") {
            if (!number(val, v) || v < 1 || v != std::floor(v)) return fail("/dec/speakers is not a count");
            if (v > kMaxSpeakers) return beyond(key, val, "2 to 64 loudspeakers");
            declared = static_cast<int>(v);
        } else if (key == "/dec/coeff_scale") {
            coeffScale = val;
        } else if (key == "/opt/input_scale") {
            inputScale = val;
        } else if (key == "/opt/nfeff_comp") {
            if (val == "off" || val == "none") out.nearField = NearField::None;
            else if (val == "input") out.nearField = NearField::Input;
            else if (val == "output") out.nearField = NearField::Output;
            else return beyond(key, val, "off, none, input or output");
        } else if (key == "/opt/delay_comp" || key == "/opt/level_comp") {
            if (val != "on" && val != "off") return fail("expected on or off");
            (key == "/opt/delay_comp" ? delayComp : levelComp) = val == "on";
        } else if (key == "/opt/xover_freq") {
            if (!number(val, xover) || xover <= 0) return fail("/opt/xover_freq is not a frequency");
        } else if (key == "/opt/xover_ratio") {
            if (!number(val, xoverRatio)) return fail("/opt/xover_ratio is not a number");
            if (std::fabs(xoverRatio) > kMaxXoverRatio) return beyond(key, val, "beyond -40..40 dB");
        } else {
            return fail("unknown setting");
        }
        return true;
    }

    // After the last line: every block closed, and /end.
    bool finished()
    {
        read = true;
        if (inBlock) return fail("a block not closed with /}");
        if (!ended) return fail("no /end");
        return true;
    }

    // The matrix columns, as this library's W X Y Z (0..3): ACN order W Y Z
    // X from a version-3 mask, FuMa's W X Y Z from version 2's orders.
    bool channels()
    {
        if (mask >= 0) {
            if (mask & ~0xfL) {
                // The highest ACN channel's order: order n holds channels n^2 to (n+1)^2 - 1.
                int order = 0;
                constexpr int bits = static_cast<int>(sizeof mask * 8);
                while ((order + 1) * (order + 1) < bits && mask >> ((order + 1) * (order + 1))) order++;
                return say("%s", higherOrder(order).c_str());
            }
            if (!(mask & 1)) return fail("/dec/chan_mask without W");
            const int fromAcn[4] = {0, 2, 3, 1};
            for (int acn = 0; acn < 4; acn++)
                if (mask & (1L << acn)) columns[count++] = fromAcn[acn];
            return true;
        }
        if (horOrder < 0) return fail("no /dec/chan_mask");
        if (horOrder > 1 || verOrder > 1) return say("%s", higherOrder(std::max(horOrder, verOrder)).c_str());
        if (horOrder < 1) return fail("/dec/hor_order must be 1");
        columns[count++] = 0;
        columns[count++] = 1;
        columns[count++] = 2;
        if (verOrder == 1) columns[count++] = 3;
        return true;
    }

    // The coefficients' normalisation. The inputs are always this library's
    // B-format: input_scale names what the preset's own decoder was fed,
    // checked but not needed here.
    bool scales()
    {
        if (bands < 0) return fail("no /dec/freq_bands");
        double unused[4];
        if (!scaleOf(coeffScale, scale)) return named("/dec/coeff_scale ", coeffScale);
        if (!scaleOf(inputScale, unused)) return named("/opt/input_scale ", inputScale);
        return true;
    }

    bool named(const char* setting, const std::string& scaling)
    {
        why = setting + scaling + ": fuma, sn3d or n3d only";
        return false;
    }

    // The loudspeakers as declared, a layout a decoder can serve, and the
    // matrices and crossover its bands need.
    bool layout()
    {
        const int L = static_cast<int>(out.directions.size());
        if (declared < 0) return fail("no /dec/speakers");
        if (declared != L) return say("/dec/speakers says %d but %d add_spkr lines", declared, L);
        std::string layoutWhy;
        if (!checkLayout(out.directions, layoutWhy, false)) {
            why = layoutWhy;
            return false;
        }
        if (bands == 2 && (!band[0].seen || !band[1].seen)) return fail("two bands need /lfmatrix and /hfmatrix");
        if (bands == 1 && (!band[0].seen || band[1].seen)) return fail("one band needs /matrix alone");
        if (bands == 2 && xover <= 0) return fail("two bands need /opt/xover_freq");
        return true;
    }

    double farthest() const
    {
        double dmax = 0;
        for (double d : out.distances) dmax = std::fmax(dmax, d);
        return dmax;
    }

    // Each band's rows as weights on W, X, Y, Z: order gain, level
    // compensation, the normalisation and (upper band) the crossover ratio
    // folded in.
    bool matrices()
    {
        const int L = static_cast<int>(out.directions.size());
        const double dmax = farthest();
        const double hfGain = std::pow(10.0, xoverRatio / 20);
        for (int b = 0; b < bands; b++) {
            const Band& src = band[b];
            if (static_cast<int>(src.rows.size()) != L)
                return say("%zu matrix rows for %d loudspeakers", src.rows.size(), L);
            Matrix& m = b == 0 ? out.lf : out.hf;
            m.assign(L, Row{0, 0, 0, 0});
            for (int k = 0; k < L; k++) {
                const std::vector<double>& row = src.rows[k];
                if (static_cast<int>(row.size()) != count)
                    return say("matrix row %d has %zu coefficients, the mask %d", k + 1, row.size(), count);
                const double level = levelComp ? out.distances[k] / dmax : 1;
                double weight[4] = {};
                for (int j = 0; j < count; j++) {
                    const int c = columns[j];
                    const int order = c == 0 ? 0 : 1;
                    const double gain = order < static_cast<int>(src.gains.size()) ? src.gains[order] : 1;
                    weight[c] = row[j] * gain * scale[c] * level * (b == 1 ? hfGain : 1);
                }
                m[k] = {weight[0], weight[1], weight[2], weight[3]};
            }
        }
        out.bands = bands;
        out.xover = bands == 2 ? xover : 0;
        return true;
    }

    // With delay compensation, each loudspeaker delayed to the farthest.
    bool delays()
    {
        const int L = static_cast<int>(out.directions.size());
        const double dmax = farthest();
        out.delays.assign(L, 0);
        if (!delayComp) return true;
        for (int k = 0; k < L; k++) {
            out.delays[k] = (dmax - out.distances[k]) / kSpeedOfSound;
            if (!(out.delays[k] <= kMaxDelay))
                return say("loudspeaker %d (%s) is %g m nearer than the farthest: delays up to 34 m (0.1 s)", k + 1,
                           out.names[k].c_str(), dmax - out.distances[k]);
        }
        return true;
    }
};

constexpr const char* kFirstOrderOnly = "-order preset: orbalib~ is first order";

}  // namespace

std::string higherOrder(int order)
{
    static const char* const names[] = {"zeroth", "first", "second", "third", "fourth", "fifth",
                                        "sixth",  "seventh", "eighth", "ninth", "tenth"};
    const std::string name = order >= 0 && order <= 10 ? names[order] : std::to_string(order) + "th";
    return name + kFirstOrderOnly;
}

// One word, the order, then the line's end.
bool isHigherOrder(const std::string& why)
{
    const std::string end = kFirstOrderOnly;
    const size_t at = why.size() > end.size() ? why.size() - end.size() : 0;
    return at > 0 && why.compare(at, end.size(), end) == 0 && why.find(' ') > at;
}

bool parsePreset(const std::string& text, Preset& out, std::string& why)
{
    out = Preset{};
    Reader r(out, why);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        r.lineNo++;
        const std::vector<std::string> w = words(line);
        if (!w.empty() && !r.line(w)) return false;
    }
    return r.finished() && r.channels() && r.scales() && r.layout() && r.matrices() && r.delays();
}

// Loads the whole file before parsing. An empty file is refused by parsePreset for its missing
// /end. If the file cannot be opened, `out` is left untouched, while parsePreset resets it at
// once.
bool readPreset(const std::string& path, Preset& out, std::string& why)
{
    std::ifstream f(path);
    if (!f) {
        why = "cannot read " + path;
        return false;
    }
    std::ostringstream s;
    s << f.rdbuf();
    return parsePreset(s.str(), out, why);
}

}  // namespace orba::spk
