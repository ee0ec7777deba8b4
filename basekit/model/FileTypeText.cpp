// GetFileTypeEx, declared with the code texts (basekit/foundation/theme/CodeTexts.h):
// a recording's type text names the vehicle's IO inputs, so it is written here, on
// the model's side.
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "basekit/foundation/theme/CodeTexts.h"
#include "basekit/model/VehicleBase.h"

namespace {

std::wstring Text(int id) { return CLanguage::GetInstance()->GetString(id); }

struct Pair {
    int code;
    int id;
};

}  // namespace

// For file type 1 the alarm value is a set of bits when form is 1, otherwise a single alarm code.
std::wstring GetFileTypeEx(CVehicleBase* vehicle, int fileType, int alarm, int form) {
    if (fileType == 0) return Text(27001);
    if (fileType != 1) return L"";
    std::wstring text;
    if (form == 1) {
        // Bits 9 to 16 are missing here because the vehicle's own input names supply them below.
        static const Pair bits[] = {{0, 31004},  {1, 31013},  {2, 31026},  {3, 31005},  {4, 31011},
                                    {5, 31024},  {6, 31142},  {7, 84119},  {8, 31072},  {17, 31172},
                                    {18, 31173}, {19, 31174}, {20, 31175}, {21, 31170}, {22, 31171}};
        const unsigned bitsSet = static_cast<unsigned>(alarm);
        for (const Pair& b : bits)
            if (bitsSet & (1u << b.code)) AddStringStatus(text, Text(b.id), L"; ");
        // Bit 9 is input 0 and bit 16 is input 7. An alarm of 0x201 therefore adds text 31004 for
        // bit 0, then the name of input 0; without a vehicle, bit 9 adds nothing.
        if (vehicle != nullptr)
            for (unsigned bit = 9; bit <= 16; ++bit)
                if (bitsSet & (1u << bit)) AddStringStatus(text, vehicle->GetIOName(bit - 9), L"; ");
    } else if (alarm != 0) {
        text = FormatAlarmString(vehicle != nullptr ? vehicle->GetMainDevID() : 0, alarm, 0);
    }
    // Also reached when none of the set bits produced a text.
    if (text.empty()) text = Text(27002);
    return text;
}
