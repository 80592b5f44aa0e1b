// orbaspk~: the blocks of one-band decoders (variants.h).
#include "variants.h"

ORBA_SPK_SHAPES(1, 1);
