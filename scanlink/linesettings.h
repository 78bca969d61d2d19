#pragma once

#include <cstdint>

// Serial line settings as the link keeps them: one record for the whole run, changed field by
// field and applied whole. All zero at start (parity 0 = none, stop bits 0 = one stop bit).
struct LineSettings {
    enum Control : std::uint8_t { Disable = 0, Enable = 1, Handshake = 2 };

    std::uint32_t baudRate = 0;
    Control dtrControl = Disable;
    Control rtsControl = Disable;
    bool outxCtsFlow = false;
    bool outX = false;
    std::uint8_t byteSize = 0;
    std::uint8_t parity = 0;   // 0 none, 1 odd, 2 even
    std::uint8_t stopBits = 0; // 0 one, 2 two

    bool operator==(const LineSettings &) const = default;
};
