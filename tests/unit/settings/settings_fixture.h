#pragma once
// Shared pieces of the settings tests: zlib streams made independently of the
// code under test, and a fixture with an executable folder, a private key
// folder (XDG_CONFIG_HOME) and a FakeUi.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/sodium_secret_protector.h"
#include "settings/settings_file.h"
#include "tests/support/fake_ui.h"
#include "tests/support/temp_dir.h"

namespace pelicarta::test {

std::string zlibCompress(const std::string& text, int level = 9);
std::string zlibUncompress(const std::string& stream);
// A valid zlib stream that inflates to `mib` MiB (at least 2) of zeros, about
// 1 KiB of stream per MiB.
std::string zlibBomb(int mib);

class SettingsTest : public ::testing::Test {
protected:
    SettingsTest();
    ~SettingsTest() override;

    void writePlcText(const std::string& text) { dir.write("Pelicarta.plc", zlibCompress(text)); }
    std::string plcText() const { return zlibUncompress(dir.read("Pelicarta.plc")); }
    Settings load();
    Settings sample() const;

    TempDir dir;
    TempDir config;
    FakeUi ui;
    SodiumSecretProtector secrets;
    SettingsFile file{dir.path(), ui, secrets};

private:
    std::string oldXdg_;
    bool hadXdg_ = false;
};

}  // namespace pelicarta::test
