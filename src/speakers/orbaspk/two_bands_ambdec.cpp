// orbaspk~: the blocks of two-band decoders with AmbDec's crossover (variants.h).
#include "variants.h"

ORBA_SPK_SHAPES(2, orba::spk::kAmbdecSections);
