#pragma once
// Points the settings store at a private temporary folder for the length of
// a test: ORVX_HOME (the program folder with quenta.ini) and XDG_CONFIG_HOME
// (the per-user store Marlowan/Orvex4.ini). The old environment comes back
// when the object goes.
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace orvx::test {

// Sets or (with nullopt) removes one environment variable until destroyed.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// The machine's time zone (TZ) for the length of a test: the C library
// reads it anew when the object is made and again once the old value is back.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const std::string& zone);

  private:
    struct ReadAgain {
        ~ReadAgain();
    } readAgain_;  // made first, so it goes after tz_ has put the old value back
    ScopedEnv tz_;
};

class SettingsHome {
  public:
    SettingsHome();
    // The program folder (created) and the files of the two stores (not
    // created).
    std::string programFolder() const { return dir_.file("prog"); }
    std::string iniFile() const { return dir_.file("prog/quenta.ini"); }
    std::string registryFile() const { return dir_.file("config/Marlowan/Orvex4.ini"); }
    // Writes quenta.ini (or the per-user store) from UTF-8 text, stored in
    // code page 932 as the program stores it.
    void writeIni(const std::string& text) const;
    void writeRegistry(const std::string& text) const;
    const TempDir& dir() const { return dir_; }

  private:
    TempDir dir_;
    ScopedEnv home_;
    ScopedEnv config_;
};

}  // namespace orvx::test
