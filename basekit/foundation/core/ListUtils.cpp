#include "basekit/foundation/core/ListUtils.h"

#include <cstdarg>
#include <cstring>

#include "platform/core/Codec.h"
#include "platform/core/Text.h"

namespace {

template <class CharT>
std::vector<std::basic_string<CharT>> Pieces(std::basic_string_view<CharT> text, std::basic_string_view<CharT> sep) {
    std::vector<std::basic_string<CharT>> out;
    if (sep.empty()) {
        out.emplace_back(text);
        return out;
    }
    size_t pos = 0;
    for (;;) {
        size_t hit = text.find(sep, pos);
        if (hit == std::basic_string_view<CharT>::npos) {
            out.emplace_back(text.substr(pos));
            return out;
        }
        out.emplace_back(text.substr(pos, hit - pos));
        pos = hit + sep.size();
    }
}

}  // namespace

void SplitToIntVector(std::wstring_view text, std::wstring_view separator, std::vector<int>& out) {
    for (const auto& piece : Pieces(text, separator))
        if (!piece.empty()) out.push_back(platform::ParseInt(std::wstring_view(piece)));
}

void SplitToIntSet(std::wstring_view text, std::wstring_view separator, std::set<int>& out) {
    for (const auto& piece : Pieces(text, separator))
        if (!piece.empty()) out.insert(platform::ParseInt(std::wstring_view(piece)));
}

void SplitToIntSet(std::string_view ansiText, std::string_view separator, std::set<int>& out) {
    std::wstring t = platform::AnsiToWide(ansiText), s = platform::AnsiToWide(separator);
    SplitToIntSet(std::wstring_view(t), std::wstring_view(s), out);
}

void SplitString(std::string_view text, std::string_view separator, std::vector<std::string>& out) {
    for (auto& piece : Pieces(text, separator)) out.push_back(std::move(piece));
}

void SplitStringW(std::wstring_view text, std::wstring_view separator, std::vector<std::wstring>& out) {
    auto pieces = Pieces(text, separator);
    if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
    for (auto& piece : pieces) out.push_back(std::move(piece));
}

std::string ConcatTextFields(int count, ...) {
    std::string out;
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i) {
        const char* text = va_arg(args, const char*);
        int width = va_arg(args, int);
        if (!text) continue;
        size_t n = width < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(width));
        out.append(text, n);
    }
    va_end(args);
    return out;
}
