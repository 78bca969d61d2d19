#pragma once

#include "dmpublic.h"

// Takes the program's global data module away while it lives: code that should use the module it
// was given and reaches for the global instead crashes the test rather than passing by luck.
class NoGlobalModule {
public:
    NoGlobalModule() : saved_(dmPublic) { dmPublic = nullptr; }
    ~NoGlobalModule() { dmPublic = saved_; }
    NoGlobalModule(const NoGlobalModule &) = delete;
    NoGlobalModule &operator=(const NoGlobalModule &) = delete;

private:
    TdmPublic *saved_;
};
