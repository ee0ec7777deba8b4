/*
 * Turns a term number into a word by taking its row in kTerms and trying the row's columns from
 * left to right until one applies. Two terms have an override that is tested before the table.
 * Server kind and switches are queried anew at each call, so the same term can give another word
 * after a login or a configuration change.
 */
#include "basekit/foundation/switches/LanguageTerm.h"

#include "basekit/foundation/text/Language.h"
#include "basekit/foundation/switches/SvrVer.h"
#include "basekit/foundation/switches/SwitchConfig.h"
#include "basekit/foundation/switches/VersionsMgr.h"

namespace {

// One choice: a language text id, or a fixed text when id is 0; -1 = not consulted.
struct Word {
    int id;
    const wchar_t* text;
};
constexpr Word kNone{-1, nullptr};

struct Term {
    Word persons, project, v7, otherwise;
};

// Terms 1..17.
const Term kTerms[17] = {
    {{11013, nullptr}, {0, L"Pandrel设备号"}, {1001, nullptr}, {39782, nullptr}},
    {{11015, nullptr}, {11015, nullptr}, kNone, {39786, nullptr}},
    {{11016, nullptr}, {11016, nullptr}, kNone, {39788, nullptr}},
    {{69101, nullptr}, {69101, nullptr}, kNone, {39790, nullptr}},
    {{39834, nullptr}, {0, L"单位"}, kNone, {39789, nullptr}},
    {{39835, nullptr}, kNone, kNone, {27124, nullptr}},
    {{10048, nullptr}, kNone, kNone, {10045, nullptr}},
    {{39534, nullptr}, {39534, nullptr}, kNone, {39532, nullptr}},
    {{84312, nullptr}, {0, L"Pandrel信息"}, kNone, {82311, nullptr}},
    {{16169, nullptr}, {16169, nullptr}, kNone, {16155, nullptr}},
    {{10047, nullptr}, {10047, nullptr}, kNone, {10046, nullptr}},
    {{39092, nullptr}, {39092, nullptr}, kNone, {39078, nullptr}},
    {{63048, nullptr}, {63048, nullptr}, kNone, {63024, nullptr}},
    {kNone, kNone, kNone, {30056, nullptr}},
    {kNone, kNone, kNone, {11003, nullptr}},
    {{63048, nullptr}, {63048, nullptr}, kNone, {19992, nullptr}},
    {kNone, kNone, kNone, {10242, nullptr}},
};

// A Word with id 0 needs a non-null text, since a std::wstring is built straight from it. kNone
// must be filtered out by the caller, or -1 would go to the language lookup as an id.
std::wstring Say(const Word& w) { return w.id == 0 ? std::wstring(w.text) : CLanguage::GetInstance()->GetString(w.id); }

}  // namespace

std::wstring GetLanguageStr(int term) {
    if (term < 1 || term > 17) return {};
    // These overrides win over the table even on a persons-only server: term 9 with variant bit 3
    // gives 39807, not the 84312 of its persons column.
    if (term == LANGUAGE_TERM_INFORMATION && CVersionsMgr::GetInstance()->IsVersions(3)) return Say({39807, nullptr});
    if (term == LANGUAGE_TERM_NO_GROUP && switchcfg::ReadInt(switchcfg::kMeltraCustom) != 0) return Say({85001, nullptr});
    const Term& t = kTerms[term - 1];
    // Testing >= 0 lets id 0, a fixed text, through and skips just kNone. Term 1, for example,
    // gives 11013 on a persons-only server, otherwise the fixed text in project mode, otherwise
    // 1001 on V7, and 39782 when none applies. The last column has no condition, so each row must
    // fill it.
    if (t.persons.id >= 0 && IsOnlySupportSvrPeople()) return Say(t.persons);
    if (t.project.id >= 0 && switchcfg::ReadInt(switchcfg::kPandrelMode) != 0) return Say(t.project);
    if (t.v7.id >= 0 && IsSvrVerV7()) return Say(t.v7);
    return Say(t.otherwise);
}
