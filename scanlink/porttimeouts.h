#pragma once

#include <cstdint>

// Read and write time-outs of a port, in microseconds (the link's own values are whole
// milliseconds; the finer unit lets tests shrink them).
// A read of n bytes ends when n bytes came, when `readIntervalUs` passes between two bytes
// (counted from the first byte), or after readConstantUs + n * readPerByteUs in all; a zero
// total returns at once with what is already there. A write of n bytes may take
// writeConstantUs + n * writePerByteUs.
struct PortTimeouts {
    std::int64_t readIntervalUs = 0;
    std::int64_t readPerByteUs = 0;
    std::int64_t readConstantUs = 0;
    std::int64_t writePerByteUs = 0;
    std::int64_t writeConstantUs = 0;
};
