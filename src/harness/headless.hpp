// SDL's drivers for a run without a display or a sound card, for the tools
// that choose their own (the suite sets the same list in the environment of
// every entry; both come from PROLLO_HEADLESS_DRIVERS in CMakeLists.txt).
// The game never sets them.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

namespace testing_support {

// "NAME=value" for each driver, in the order SDL meets them.
static const char* const HEADLESS_DRIVERS[] = {
#include "headless_drivers.inc"
};
static const int HEADLESS_DRIVER_COUNT = sizeof HEADLESS_DRIVERS / sizeof HEADLESS_DRIVERS[0];

// Sets the drivers over whatever the environment says; restore() puts back
// what it had, for a tool that opens a real window afterwards.
class HeadlessDrivers {
public:
    HeadlessDrivers() {
        for (int i = 0; i < HEADLESS_DRIVER_COUNT; i++) {
            const char* eq = std::strchr(HEADLESS_DRIVERS[i], '=');
            names_[i].assign(HEADLESS_DRIVERS[i], static_cast<size_t>(eq - HEADLESS_DRIVERS[i]));
            const char* old = std::getenv(names_[i].c_str());
            had_[i] = old != nullptr;
            saved_[i] = old ? old : "";
            setenv(names_[i].c_str(), eq + 1, 1);
        }
    }
    void restore() const {
        for (int i = 0; i < HEADLESS_DRIVER_COUNT; i++) {
            if (had_[i])
                setenv(names_[i].c_str(), saved_[i].c_str(), 1);
            else
                unsetenv(names_[i].c_str());
        }
    }

private:
    std::string names_[HEADLESS_DRIVER_COUNT];
    std::string saved_[HEADLESS_DRIVER_COUNT];
    bool had_[HEADLESS_DRIVER_COUNT];
};

}  // namespace testing_support
