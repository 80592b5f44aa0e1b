// ------------------------ orba2s~ -----------------------------
// Seven surround feeds from B-format (dsp.h): "aFront" and "aRear" spread
// the front and rear pairs, "patFront" and "patRear" shape them, the "gain"
// messages set the outlet gains.
#include "orba2s.h"

#include "engine/units.h"
#include "engine/wide.h"
#include "pd/frame.h"

// Connects the surround DSP to Pd. The angle, pattern and gain handlers store each message in the
// instance record, once as the message value and once converted for the DSP; the perform routine
// hands that record to Dsp::process, so a change is heard from the next block on.
// orba2s_tilde_setup must fill this class pointer before orba2s_tilde_new uses it, and the vector
// counts in new, dsp and perform must agree.
t_class* orba2s_tilde_class;

namespace {

// The gain messages post the linear gain as the float it rounds to.
void setGain(t_orba2s_tilde* x, t_float& field, double& gain, t_floatarg a, const char* text)
{
    // `field` keeps the message's own scale, `gain` the factor the DSP multiplies by. A message of
    // 0.8 gives |24 - 24 - 6| = 6 dB of attenuation, a gain of about 0.501; 0 mutes, while values
    // just above it already give about 0.032.
    orba::setParam(x, field, a, orba::kUnit, text, [&gain](double v) {
        gain = orba::surround::faderGain(v);
        return static_cast<double>(static_cast<float>(gain));
    });
}

}  // namespace

extern "C" {

// The start values of the DSP, and the message fields as they would show them.
void orba2sProgram(t_orba2s_tilde* x) { orba::dspOf(x).reset(); }

ORBA_WIDE t_int* orba2s_tilde_perform(t_int* w) { return orba::perform<t_orba2s_tilde, 4, 7>(w); }

void orba2s_tilde_dsp(t_orba2s_tilde* x, t_signal** sp)
{
    orba::schedule<t_orba2s_tilde, 4, 7>(orba2s_tilde_perform, x, sp);
}

// 0 aims L and R straight ahead, 1 at 90 degrees to each side.
void orba2s_tilde_angleFront(t_orba2s_tilde* x, t_floatarg a)
{
    orba::setConverted(x, x->afront, x->frontangle, a, orba::kUnit, "Changed Angle Front to %f\n", orba::halfAngleRad);
}

// 0 aims SL and SR straight back, 1 at 90 degrees to each side.
void orba2s_tilde_angleRear(t_orba2s_tilde* x, t_floatarg a)
{
    orba::setConverted(x, x->arear, x->rearangle, a, orba::kUnit, "Changed Angle Rear to %f\n", orba::halfAngleRad);
}

// Dsp::aim gives this pattern to the centre microphone too, whereas aFront leaves the centre
// straight ahead.
void orba2s_tilde_patternFront(t_orba2s_tilde* x, t_floatarg a)
{
    orba::setParam(x, x->patfront, a, orba::kUnit, "Changed Pattern Front to %f\n",
                   [x](double v) { x->frontpattern = v; });
}

// Shapes SC along with SL and SR.
void orba2s_tilde_patternRear(t_orba2s_tilde* x, t_floatarg a)
{
    orba::setParam(x, x->patrear, a, orba::kUnit, "Changed Pattern Rear to %f\n",
                   [x](double v) { x->rearpattern = v; });
}

void orba2s_tilde_gainLeft(t_orba2s_tilde* x, t_floatarg a)
{
    setGain(x, x->gainl, x->leftgain, a, "Changed Gain Left to %f\n");
}

void orba2s_tilde_gainRight(t_orba2s_tilde* x, t_floatarg a)
{
    setGain(x, x->gainr, x->rightgain, a, "Changed Gain Right to %f\n");
}

void orba2s_tilde_gainCenter(t_orba2s_tilde* x, t_floatarg a)
{
    setGain(x, x->gainc, x->centergain, a, "Changed Gain Center to %f\n");
}

// Scales the mean of the six microphones taken before their outlet gains, so muting L does not
// remove it from the LFE feed.
void orba2s_tilde_gainLFE(t_orba2s_tilde* x, t_floatarg a)
{
    setGain(x, x->gainlfe, x->lfegain, a, "Changed Gain LFE to %f\n");
}

void orba2s_tilde_gainSLeft(t_orba2s_tilde* x, t_floatarg a)
{
    setGain(x, x->gainsl, x->sleftgain, a, "Changed Gain SLeft to %f\n");
}

void orba2s_tilde_gainSRight(t_orba2s_tilde* x, t_floatarg a)
{
    setGain(x, x->gainsr, x->srightgain, a, "Changed Gain SRight to %f\n");
}

void orba2s_tilde_gainSCenter(t_orba2s_tilde* x, t_floatarg a)
{
    setGain(x, x->gainsc, x->scentergain, a, "Changed Gain SCenter to %f\n");
}

void orba2s_tilde_verbose(t_orba2s_tilde* x, t_floatarg a) { orba::setVerbose(x, a); }

void* orba2s_tilde_new(t_floatarg)
{
    // The 3 inlets for X, Y and Z join the class's own first one, W; the creation argument is
    // ignored.
    return orba::create<t_orba2s_tilde>(orba2s_tilde_class, orba2sProgram, 3, 7);
}

void orba2s_tilde_setup(void)
{
    orba2s_tilde_class = orba::registerClass<t_orba2s_tilde>(
        "orba2s~", orba2s_tilde_new, orba2s_tilde_dsp,
        {{"aFront", orba::method(orba2s_tilde_angleFront)},
         {"aRear", orba::method(orba2s_tilde_angleRear)},
         {"patFront", orba::method(orba2s_tilde_patternFront)},
         {"patRear", orba::method(orba2s_tilde_patternRear)},
         {"gainL", orba::method(orba2s_tilde_gainLeft)},
         {"gainR", orba::method(orba2s_tilde_gainRight)},
         {"gainC", orba::method(orba2s_tilde_gainCenter)},
         {"gainLFE", orba::method(orba2s_tilde_gainLFE)},
         {"gainSL", orba::method(orba2s_tilde_gainSLeft)},
         {"gainSR", orba::method(orba2s_tilde_gainSRight)},
         {"gainSC", orba::method(orba2s_tilde_gainSCenter)},
         {"verbose", orba::method(orba2s_tilde_verbose)},
         {"glide", orba::method(orba::setGlide<t_orba2s_tilde>)}});
}
}
