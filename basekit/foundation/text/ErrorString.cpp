/*
 * Maps numeric result codes to text ids in a fixed table and fetches the texts from CLanguage, so
 * the wording follows the language file that is current at the call.
 */
#include "basekit/foundation/text/ErrorString.h"

#include "basekit/foundation/text/Language.h"

int ErrorTextId(int code) {
    struct Entry {
        int code;
        int id;
    };
    static const Entry table[] = {
        {1, 10526},   {2, 10527},   {3, 10528},   {4, 10529},   {5, 10531},   {6, 10534},   {7, 10530},
        {21, 10542},  {22, 10545},  {23, 10544},  {24, 10554},  {25, 10555},  {26, 10556},  {28, 39925},
        {29, 40002},  {30, 40003},  {31, 40004},  {32, 40005},  {33, 40006},  {34, 40007},  {35, 39926},
        {36, 39927},  {37, 39928},  {38, 39929},  {39, 39930},  {40, 10573},  {41, 10572},  {61, 10561},
        {62, 10562},  {63, 10563},  {64, 10564},  {81, 10541},  {82, 10114},  {84, 10577},  {101, 50007},
        {102, 40008}, {103, 40009}, {104, 40010}, {105, 40013}, {106, 10536}, {107, 40009}, {108, 40009},
        {109, 10537}, {110, 31061},
    };
    // The first match wins, so a second entry for a code would have no effect. Codes may share an
    // id: 103, 107 and 108 give 40009, and the unlisted 8 ends at 10534, the id of code 6.
    for (const auto& e : table)
        if (e.code == code) return e.id;
    return 10534;
}

std::wstring GETErrorString(int code) { return CLanguage::GetInstance()->GetString(ErrorTextId(code)); }

std::wstring IDIRErrorString(int code) { return CLanguage::GetInstance()->GetString(10525) + GETErrorString(code); }
