// Shared fixture of the conversion, marker and web-link tests: the foundation's
// settings at their defaults (the configuration store over an empty folder, no
// language file), reset after each test.
#pragma once

#include <gtest/gtest.h>

#include "basekit/foundation/text/Language.h"
#include "basekit/model/ModelEnv.h"
#include "tests/common/ModelSettings.h"

class GeoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        modelsettings::Reset();
        CLanguage::ReleaseInstance();  // a new, empty table
    }
    void TearDown() override { modelsettings::Reset(); }
};
