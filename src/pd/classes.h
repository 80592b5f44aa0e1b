// Every class the library registers, once: the loader registers them in this
// order (first the classes whose records are published, in their published
// order), and the tests read the list back from what was registered (the
// in-process suites from the test host, the real-Pd ones through
// tests/classes). Adding an object is a folder of its own, one line here and
// its help patch: README.md's "Adding an object", from templates/object/.
#pragma once

#define ORBA_CLASSES(X) \
    X(orbapan_tilde)    \
    X(orbadec_tilde)    \
    X(orbamic_tilde)    \
    X(orbaproc_tilde)   \
    X(orbazoom_tilde)   \
    X(orbaplane_tilde)  \
    X(orba2s_tilde)     \
    X(orba2ambix_tilde) \
    X(orbafromambix_tilde) \
    X(orba2uhj_tilde)   \
    X(orbafromuhj_tilde) \
    X(orbaspk_tilde)    \
    X(orbabin_tilde)    \
    X(orbahead)         \
    X(orbasrc_tilde)    \
    X(orbafroma_tilde)

#define ORBA_DECLARE_SETUP(name) void name##_setup(void);
extern "C" {
ORBA_CLASSES(ORBA_DECLARE_SETUP)
}
#undef ORBA_DECLARE_SETUP
