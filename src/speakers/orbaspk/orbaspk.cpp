// ------------------------ orbaspk~ -----------------------------
// B-format (W, X, Y, Z) to one feed per loudspeaker of a layout of 2 to 64.
// From directions, the decoder is designed here (energy-preserving: see
// design.h), basic below a crossover and max-rE above; from an AmbDec
// preset, the file's own one or two matrices, played as AmbDec plays them
// (its crossover, near-field compensation and delays). Everything is read, checked and
// designed at creation or in a message, on Pd's thread; the perform routine
// only filters, weighs and delays.
#include "orbaspk.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ambdec.h"
#include "pd/files.h"
#include "pd/frame.h"

t_class* orbaspk_tilde_class;

namespace {

namespace spk = orba::spk;

// Debian's AmbDec presets; on Windows, the first-order ones in the library's
// own ambdec folder.
#ifdef _WIN32
constexpr const char* kPresetFolder = "ambdec";
#else
constexpr const char* kPresetFolder = "/usr/share/ambdec/presets";
#endif
constexpr float kDefaultXover = 400;
constexpr orba::Bounds kXoverBounds{0, 20000};
constexpr orba::Bounds kLfeBounds{20, 1000};
constexpr float kLowestXover = 20;  // a crossover between 0 and this is raised to it

// Everything creation needs, gathered before the object exists: nothing is
// made unless all of it is right.
struct Plan {
    std::vector<spk::Direction> layout;
    bool designed = true;
    spk::Preset preset;
    std::string presetName;
    float xover = kDefaultXover;
    bool xoverGiven = false;  // by the flag, over a preset's own
    float lfeHz = 0;          // 0: no subwoofer outlet
    spk::Weights weights = spk::Weights::MaxRe;
};

bool weightsNamed(const char* name, spk::Weights& w)
{
    if (!std::strcmp(name, "basic")) w = spk::Weights::Basic;
    else if (!std::strcmp(name, "maxre")) w = spk::Weights::MaxRe;
    else if (!std::strcmp(name, "inphase")) w = spk::Weights::InPhase;
    else return false;
    return true;
}

// The flags after the layout: lfe HZ, xover HZ, weights NAME.
bool readFlags(int argc, const t_atom* argv, Plan& p, std::string& why)
{
    for (int i = 0; i < argc; i += 2) {
        for (int j = 0; j < i; j += 2)
            if (argv[i].a_type == A_SYMBOL && argv[j].a_w.w_symbol == argv[i].a_w.w_symbol) {
                why = std::string(argv[i].a_w.w_symbol->s_name) + " given twice";
                return false;
            }
        if (argv[i].a_type != A_SYMBOL) {
            why = "expected a flag (lfe, xover, weights) after the layout";
            return false;
        }
        const char* flag = argv[i].a_w.w_symbol->s_name;
        if (i + 1 >= argc) {
            why = std::string(flag) + " needs a value";
            return false;
        }
        const t_atom& v = argv[i + 1];
        if (!std::strcmp(flag, "weights")) {
            if (v.a_type != A_SYMBOL || !weightsNamed(v.a_w.w_symbol->s_name, p.weights)) {
                why = "weights: basic, maxre or inphase";
                return false;
            }
        } else if (!std::strcmp(flag, "lfe") || !std::strcmp(flag, "xover")) {
            if (v.a_type != A_FLOAT || std::isnan(v.a_w.w_float)) {
                why = std::string(flag) + " needs a frequency in Hz";
                return false;
            }
            if (flag[0] == 'l') {
                p.lfeHz = orba::clampArg(v.a_w.w_float, kLfeBounds);
            } else {
                p.xoverGiven = true;
                p.xover = orba::clampArg(v.a_w.w_float, kXoverBounds);
                if (p.xover > 0 && p.xover < kLowestXover) p.xover = kLowestXover;
            }
        } else {
            why = std::string("unknown flag ") + flag;
            return false;
        }
    }
    return true;
}

bool plan(int argc, const t_atom* argv, Plan& p, std::string& why)
{
    int layoutEnd = 0;
    while (layoutEnd < argc && argv[layoutEnd].a_type == A_FLOAT) layoutEnd++;
    // A preset's name is the one symbol before the flags.
    const bool preset = argc > 0 && argv[0].a_type == A_SYMBOL &&
                        std::strcmp(argv[0].a_w.w_symbol->s_name, "lfe") &&
                        std::strcmp(argv[0].a_w.w_symbol->s_name, "xover") &&
                        std::strcmp(argv[0].a_w.w_symbol->s_name, "weights");
    if (preset) layoutEnd = 1;
    if (!readFlags(argc - layoutEnd, argv + layoutEnd, p, why)) return false;
    if (preset) {
        const char* name = argv[0].a_w.w_symbol->s_name;
        std::string looked;
        const std::string path = orba::findDataFile(canvas_getcurrent(), name, ".ambdec", kPresetFolder, looked);
        if (path.empty()) {
            why = std::string(name) + ": no such preset (looked " + looked + ")";
            return false;
        }
        std::string fileWhy;
        if (!spk::readPreset(path, p.preset, fileWhy)) {
            why = spk::isHigherOrder(fileWhy) ? fileWhy + " (" + name + ")" : std::string(name) + ": " + fileWhy;
            return false;
        }
        p.designed = false;
        p.presetName = name;
        p.layout = p.preset.directions;
        // The preset's own crossover unless the patch gives one; a one-band
        // preset stays one band.
        if (p.preset.bands == 1) p.xover = 0;
        else if (!p.xoverGiven) p.xover = static_cast<float>(p.preset.xover);
        return true;
    }
    if (layoutEnd == 0) {
        why = "give loudspeaker directions (azimuth elevation ...), a ring size or an .ambdec preset";
        return false;
    }
    if (layoutEnd == 1) {
        // One number: a regular ring of that many, the first straight ahead,
        // the count clamped into 3..64 as other classes clamp their argument.
        float n = argv[0].a_w.w_float;
        if (std::isnan(n)) n = 3;
        const int count = static_cast<int>(orba::clampArg(n, {3, static_cast<float>(spk::kMaxSpeakers)}));
        for (int k = 0; k < count; k++) p.layout.push_back({360.0 * k / count, 0});
    } else {
        if (layoutEnd % 2) {
            char text[120];
            std::snprintf(text, sizeof text, "%d numbers: directions come in pairs (azimuth elevation)", layoutEnd);
            why = text;
            return false;
        }
        for (int i = 0; i + 1 < layoutEnd; i += 2) p.layout.push_back({argv[i].a_w.w_float, argv[i + 1].a_w.w_float});
    }
    return spk::checkLayout(p.layout, why);
}

void copyMatrix(double (&to)[spk::kMaxSpeakers][spk::kInputs], const spk::Matrix& m)
{
    std::memset(to, 0, sizeof to);
    for (size_t k = 0; k < m.size(); k++) {
        to[k][0] = m[k].w;
        to[k][1] = m[k].x;
        to[k][2] = m[k].y;
        to[k][3] = m[k].z;
    }
}

spk::Decoder& decoder(t_orbaspk_tilde* x) { return orba::dspOf(x).dec; }

spk::Matrix presetBand(t_orbaspk_tilde* x, int band)
{
    spk::Matrix m(decoder(x).speakers);
    for (int k = 0; k < decoder(x).speakers; k++) {
        const double* r = x->presetMatrix[band][k];
        m[k] = {r[0], r[1], r[2], r[3]};
    }
    return m;
}

double sampleRateOf(const t_orbaspk_tilde* x)
{
    return x->sampleRate > 0 ? x->sampleRate : (sys_getsr() > 0 ? sys_getsr() : 44100);
}

// The matrices and filters for the current settings.
void configure(t_orbaspk_tilde* x)
{
    spk::Decoder& d = decoder(x);
    const int bands = x->xover > 0 ? 2 : 1;
    if (bands != d.bands) std::memset(d.bandState, 0, sizeof d.bandState);
    d.bands = bands;
    if (x->designed) {
        const std::vector<spk::Direction> layout(x->layout, x->layout + d.speakers);
        if (bands == 2) {
            spk::setMatrix(d, 0, spk::design(layout, spk::Weights::Basic));
            spk::setMatrix(d, 1, spk::design(layout, spk::Weights::MaxRe));
        } else {
            spk::setMatrix(d, 0, spk::design(layout, static_cast<spk::Weights>(x->weights)));
        }
    } else if (bands == 2) {
        spk::setMatrix(d, 0, presetBand(x, 0));
        spk::setMatrix(d, 1, presetBand(x, 1));
    } else {
        // One band of a two-band preset: its upper matrix, as a designed
        // one-band decoder is max-rE by default.
        spk::setMatrix(d, 0, presetBand(x, x->presetBands == 2 ? 1 : 0));
    }
    spk::updateUseZ(d);
    const double sr = sampleRateOf(x);
    if (bands == 2) {
        d.crossover = x->designed ? spk::designLr4(x->xover, sr) : spk::designAmbdec(x->xover, sr);
        d.lowSections = x->designed ? spk::kLr4Sections : spk::kAmbdecSections;
    }
    spk::setNearField(d, x->nearField, x->distance, sr);
    if (d.lfe) d.lfeFilter = spk::designLr4(x->lfeHz, sr).lo;
    orba::dspOf(x).configured();
}

}  // namespace

extern "C" {

void* orbaspk_tilde_new(t_symbol*, int argc, t_atom* argv)
{
    Plan p;
    std::string why;
    if (!plan(argc, argv, p, why)) {
        pd_error(nullptr, "orbaspk~: %s", why.c_str());
        return nullptr;
    }
    t_orbaspk_tilde* x = orba::allocate<t_orbaspk_tilde>(orbaspk_tilde_class);
    spk::Decoder& d = decoder(x);
    const int L = static_cast<int>(p.layout.size());
    x->designed = p.designed;
    x->weights = static_cast<int>(p.weights);
    x->xover = p.xover;
    x->lfeHz = p.lfeHz;
    d.speakers = L;
    d.lfe = p.lfeHz > 0;
    for (int k = 0; k < L; k++) x->layout[k] = p.layout[k];
    if (!p.designed) {
        x->presetBands = p.preset.bands;
        copyMatrix(x->presetMatrix[0], p.preset.lf);
        if (p.preset.bands == 2) copyMatrix(x->presetMatrix[1], p.preset.hf);
        for (int k = 0; k < L; k++) {
            orba::dspOf(x).delaySeconds[k] = p.preset.delays[k];
            x->distance[k] = p.preset.distances[k];
        }
        char bands[64] = "one band";
        if (p.preset.bands == 2) std::snprintf(bands, sizeof bands, "two bands at %g Hz", p.xover);
        const char* nearField = "";
        if (p.preset.nearField == spk::NearField::Input) {
            x->nearField = spk::kNearFieldInputs;
            nearField = "; near-field compensation on the inputs";
        } else if (p.preset.nearField == spk::NearField::Output) {
            x->nearField = spk::kNearFieldFeeds;
            nearField = "; near-field compensation on each feed";
        }
        post("orbaspk~: %s: %d loudspeakers, %s%s", p.presetName.c_str(), L, bands, nearField);
    }
    configure(x);
    orba::addSignalInlets(&x->x_obj, 3);
    orba::addSignalOutlets(&x->x_obj, L + d.lfe);
    return x;
}

void orbaspk_tilde_free(t_orbaspk_tilde* x) { orba::destroyDsp(x); }

// Not built twice itself (wide.h): each shape's block is (variants.h).
t_int* orbaspk_tilde_perform(t_int* w) { return orba::performWired<t_orbaspk_tilde>(w); }

// The filters follow the rate; the delays are whole samples at it.
void orbaspk_tilde_dsp(t_orbaspk_tilde* x, t_signal** sp)
{
    const double sr = sp[0]->s_sr > 0 ? sp[0]->s_sr : 44100;
    if (sr != x->sampleRate) {
        x->sampleRate = static_cast<t_float>(sr);
        configure(x);
    }
    const spk::Decoder& d = decoder(x);
    orba::scheduleWired(orbaspk_tilde_perform, x, sp, orba::spk::kInputs, d.speakers + d.lfe);
}

void orbaspk_tilde_xover(t_orbaspk_tilde* x, t_floatarg hz)
{
    if (!x->designed && x->presetBands == 1) {
        pd_error(x, "orbaspk~: xover: this preset has one band");
        return;
    }
    orba::setParam(x, x->xover, hz, kXoverBounds, "xover %g Hz\n", [x](double v) {
        if (v > 0 && v < kLowestXover) x->xover = kLowestXover;
        configure(x);
        return static_cast<double>(x->xover);
    }, "xover");
}

void orbaspk_tilde_lfe(t_orbaspk_tilde* x, t_floatarg hz)
{
    if (!decoder(x).lfe) {
        pd_error(x, "orbaspk~: lfe: create the object with the flag lfe HZ for a subwoofer outlet");
        return;
    }
    orba::setParam(x, x->lfeHz, hz, kLfeBounds, "lfe %g Hz\n", [x](double) { configure(x); }, "lfe");
}

void orbaspk_tilde_weights(t_orbaspk_tilde* x, t_symbol* s)
{
    orba::spk::Weights w;
    if (!x->designed) {
        pd_error(x, "orbaspk~: weights: only for a decoder designed from directions");
    } else if (!weightsNamed(s->s_name, w)) {
        if (*s->s_name) pd_error(x, "orbaspk~: weights: basic, maxre or inphase, not %s", s->s_name);
        else pd_error(x, "orbaspk~: weights: basic, maxre or inphase");
    } else {
        x->weights = static_cast<int>(w);
        configure(x);
        if (x->verbose == 1) post("weights %s%s\n", s->s_name, x->xover > 0 ? " (used with xover 0)" : "");
    }
}

void orbaspk_tilde_verbose(t_orbaspk_tilde* x, t_floatarg f) { orba::setVerbose(x, f); }

void orbaspk_tilde_setup(void)
{
    orbaspk_tilde_class = orba::registerClass<t_orbaspk_tilde>(
        "orbaspk~", orbaspk_tilde_new, orbaspk_tilde_dsp,
        {{"xover", orba::method(orbaspk_tilde_xover)},
         {"lfe", orba::method(orbaspk_tilde_lfe)},
         {"weights", orba::method(orbaspk_tilde_weights), A_DEFSYM},
         {"verbose", orba::method(orbaspk_tilde_verbose)}},
        orba::Creation{A_GIMME, orba::method(orbaspk_tilde_free)});
}
}
