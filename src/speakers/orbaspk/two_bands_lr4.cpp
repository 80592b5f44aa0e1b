// orbaspk~: the blocks of two-band decoders with the Linkwitz-Riley crossover (variants.h).
#include "variants.h"

ORBA_SPK_SHAPES(2, orba::spk::kLr4Sections);
