// The same store with only what its layer declares: compiles, so the probe above fails for the
// upward include alone.
#include "stockbillstore.h"

int probeOwn() {
    return 0;
}
