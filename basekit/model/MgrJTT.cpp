/*
 * Turns codes and bit words into display text. Bit words are walked bit by bit, by MaskTexts where
 * a bit has its own text and by UnitList where it stands for a numbered unit; both join the pieces
 * through model::AddStringStatus. Single codes are looked up in small tables by CodeText. The
 * words are fetched from model::LangText on each call and nothing is cached here, so a result is
 * in the language of the moment it was built.
 */
#include "basekit/model/MgrJTT.h"

#include "basekit/model/ModelEnv.h"
#include "platform/core/Text.h"

template <>
CMgrJTT CStaticObject<CMgrJTT>::m_Instance{};
template <>
CMgrJTT* CStaticObject<CMgrJTT>::GetInstance() {
    return &m_Instance;
}

namespace {

// Texts of the set bits of mask, from bit 0 upwards, joined by ",".
template <class F>
std::wstring MaskTexts(uint32_t mask, F bitText) {
    std::wstring out;
    // Shifting ends the loop after the highest set bit: mask 0x5 asks for bits 0 and 2. A bit with
    // an empty text adds no comma either, because AddStringStatus skips empty items.
    for (int bit = 0; mask != 0; ++bit, mask >>= 1)
        if (mask & 1u) model::AddStringStatus(out, bitText(bit), L",");
    return out;
}

// Numbers first..: the prefix text directly followed by the unit numbers.
std::wstring UnitList(uint32_t bits, int count, int prefixId) {
    std::wstring list;
    // count must not exceed 32, the width of the shifted 1u. Bits 0x5 give "1,3".
    for (int i = 0; i < count; ++i)
        if (bits & (1u << i)) model::AddStringStatus(list, platform::Format(L"%d", i + 1), L",");
    // Without this return, a word with no unit set would show the bare prefix.
    if (list.empty()) return list;
    return model::LangText(prefixId) + list;
}

std::wstring CodeText(int code, std::initializer_list<std::pair<int, int>> table, int fallback) {
    std::wstring word;
    for (const auto& [c, id] : table)
        if (c == code) word = model::LangText(id);
    // Reached for a code outside the table and also for a listed code whose language text is
    // empty. GetMediaType(9) gives text 63172 followed by ":9".
    if (word.empty()) word = platform::Format(L"%s:%d", model::LangText(fallback).c_str(), code);
    return word;
}

}  // namespace

std::wstring CMgrJTT::GetAlarmBitString(int bit) {
    // Bit 31 has no text, so the mask function passes over it; the ids run from 63100 to 63130.
    if (bit < 0 || bit > 30) return std::wstring();
    return model::LangText(63100 + bit);
}
std::wstring CMgrJTT::GetAlarmMaskString(uint32_t mask) {
    return MaskTexts(mask, [this](int bit) { return GetAlarmBitString(bit); });
}
std::wstring CMgrJTT::GetVideoAlarmBitString(int bit) {
    if (bit < 0 || bit > 30) return std::wstring();
    return model::LangText(63140 + bit);
}
std::wstring CMgrJTT::GetVideoAlarmMaskString(uint32_t mask) {
    return MaskTexts(mask, [this](int bit) { return GetVideoAlarmBitString(bit); });
}
std::wstring CMgrJTT::GetMediaType(int code) {
    if (code == 80) return L"Log";
    return CodeText(code, {{0, 63173}, {1, 63174}, {2, 63175}, {3, 63176}}, 63172);
}
std::wstring CMgrJTT::GetCodeStreamType(int code) {
    return CodeText(code, {{0, 63177}, {1, 16054}, {2, 16055}}, 67207);
}
std::wstring CMgrJTT::GetStorageType(int code) {
    return CodeText(code, {{0, 63178}, {1, 63179}, {2, 63180}}, 67208);
}
std::wstring CMgrJTT::GetVideoLostString(uint32_t mask) { return UnitList(mask, 32, 10004); }
std::wstring CMgrJTT::GetVideoMaskString(uint32_t mask) { return GetVideoLostString(mask); }
std::wstring CMgrJTT::GetMainStorage(uint32_t mask) { return UnitList(mask & 0x0FFFu, 12, 63179); }
// The shift makes bit 12 unit 1: 0x5000 becomes 0x5 and lists units 1 and 3.
std::wstring CMgrJTT::GetDisasterRecoveryStorage(uint32_t mask) { return UnitList((mask >> 12) & 0xFu, 4, 63180); }
std::wstring CMgrJTT::GetAbnormalDrive(uint32_t bits, int degree) {
    std::wstring out;
    // The degree appears only with bit 0; the other two bits add plain texts.
    if (bits & 1u)
        model::AddStringStatus(out,
                               platform::Format(L"%s(%s:%d)", model::LanguageTerm(14).c_str(),
                                                model::LangText(63181).c_str(), degree),
                               L",");
    if (bits & 2u) model::AddStringStatus(out, model::LangText(63182), L",");
    if (bits & 4u) model::AddStringStatus(out, model::LangText(63183), L",");
    return out;
}
