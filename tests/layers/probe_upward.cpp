// A store that reaches up into a window: must not compile (see CMakeLists.txt).
#include "stockbillstore.h"
#include "tfrmstockbill.h"

int probeUpward() {
    return 0;
}
