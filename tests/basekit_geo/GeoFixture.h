// Shared fixture of the conversion, marker and web-link tests: the model's
// configuration items and language texts from the built-in settings (no
// configuration files), reset after each test.
#pragma once

#include <gtest/gtest.h>

#include "basekit/model/ModelEnv.h"

class GeoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        model::SetEnvSource(model::EnvSource{});
        model::ResetSettings();
    }
    void TearDown() override { model::ResetSettings(); }
};
