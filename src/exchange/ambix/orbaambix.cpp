// ------------------------ orba2ambix~, orbafromambix~ -----------------------
// ambiX orders the first-order channels W Y Z X (ACN 0..3) and scales them
// SN3D: W at the full level of a source, where this library's W is at 0.707.
// A creation argument "n3d" makes the ACN1..3 side N3D, √3 larger; "sn3d"
// or none gives SN3D.
#include "orbaambix.h"

#include <cstring>

#include "pd/frame.h"

t_class* orba2ambix_tilde_class;
t_class* orbafromambix_tilde_class;

namespace {

using orba::ambix::Norm;

// The word to a normalisation; anything else is reported on one line and
// taken as SN3D, so that the patch still runs.
Norm normFrom(void* x, const char* cls, t_symbol* word)
{
    const char* w = word ? word->s_name : "";
    if (!std::strcmp(w, "n3d")) return Norm::N3D;
    if (*w && std::strcmp(w, "sn3d"))
        pd_error(x, "%s: unknown normalisation '%s' (n3d or sn3d): using SN3D", cls, w);
    return Norm::SN3D;
}

template <class Record>
void* createConverter(t_class* c, const char* name, t_symbol* word)
{
    return orba::create<Record>(c, [&](Record* x) { orba::dspOf(x).norm = normFrom(x, name, word); }, 3, 4);
}

}  // namespace

extern "C" {

t_int* orba2ambix_tilde_perform(t_int* w) { return orba::perform<t_orba2ambix_tilde, 4, 4>(w); }

void orba2ambix_tilde_dsp(t_orba2ambix_tilde* x, t_signal** sp)
{
    orba::schedule<t_orba2ambix_tilde, 4, 4>(orba2ambix_tilde_perform, x, sp);
}

void* orba2ambix_tilde_new(t_symbol* norm)
{
    return createConverter<t_orba2ambix_tilde>(orba2ambix_tilde_class, "orba2ambix~", norm);
}

void orba2ambix_tilde_setup(void)
{
    orba2ambix_tilde_class = orba::registerClass<t_orba2ambix_tilde>(
        "orba2ambix~", orba2ambix_tilde_new, orba2ambix_tilde_dsp, {}, orba::Creation{A_DEFSYM});
}

t_int* orbafromambix_tilde_perform(t_int* w) { return orba::perform<t_orbafromambix_tilde, 4, 4>(w); }

void orbafromambix_tilde_dsp(t_orbafromambix_tilde* x, t_signal** sp)
{
    orba::schedule<t_orbafromambix_tilde, 4, 4>(orbafromambix_tilde_perform, x, sp);
}

void* orbafromambix_tilde_new(t_symbol* norm)
{
    return createConverter<t_orbafromambix_tilde>(orbafromambix_tilde_class, "orbafromambix~", norm);
}

void orbafromambix_tilde_setup(void)
{
    orbafromambix_tilde_class = orba::registerClass<t_orbafromambix_tilde>(
        "orbafromambix~", orbafromambix_tilde_new, orbafromambix_tilde_dsp, {},
        orba::Creation{A_DEFSYM});
}
}
