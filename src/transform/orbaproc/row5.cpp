// orbaproc~: the block of the order in row 5 (dsp.h, kOrders).
#include "orbaproc.h"
#include "rows.h"

ORBA_PROC_ROW(5);
