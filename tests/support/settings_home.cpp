/*
 * Swaps environment variables for the life of an object and points the program's settings at a
 * temporary folder. Each destructor restores the earlier state, including removing a variable that
 * had been absent.
 */
#include "support/settings_home.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/settings/profile_file.h"

namespace orvx::test {

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    // The old value is copied before setenv changes the environment, since the pointer getenv
    // returns may not stay valid afterwards.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

ScopedTimeZone::ScopedTimeZone(const std::string& zone) : tz_("TZ", zone) { ::tzset(); }

ScopedTimeZone::ReadAgain::~ReadAgain() { ::tzset(); }

// dir_ is declared before home_ and config_, so it exists when their paths are built and is
// removed only after both variables are restored.
SettingsHome::SettingsHome()
    : home_("ORVX_HOME", dir_.file("prog")), config_("XDG_CONFIG_HOME", dir_.file("config")) {
    std::filesystem::create_directories(programFolder());
}

void SettingsHome::writeIni(const std::string& text) const {
    dir_.write("prog/quenta.ini", platform::settings::toCp932(text));
}

void SettingsHome::writeRegistry(const std::string& text) const {
    dir_.write("config/Marlowan/Orvex4.ini", platform::settings::toCp932(text));
}

}  // namespace orvx::test
