// The model's fixture with a language file joined from the real model and theme
// fragments, plus two alarm names that the tests use.
#pragma once

#include "ModelFixture.h"
#include "ThemeFixture.h"

namespace themetest {

inline std::wstring ThemeLanguageFile() {
    static const TempDir dir;
    static const std::wstring file = [] {
        std::string joined = "[STRING]\n";
        for (const char* fragment : {"/lang/english/20-model.ini", "/lang/english/13-theme.ini"}) {
            std::ifstream in(modeltest::SourceDir() + fragment, std::ios::binary);
            joined += std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
        }
        joined += "31004=Emergency alarm\n31013=Overspeed\n";
        dir.Write("english", joined);
        return dir.WPath() + L"english";
    }();
    return file;
}

class ThemeModelTest : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        ASSERT_EQ(CLanguage::GetInstance()->LoadLangFile(ThemeLanguageFile()), 1);
    }
    static std::wstring T(int id) { return CLanguage::GetInstance()->GetString(id); }
};

}  // namespace themetest
