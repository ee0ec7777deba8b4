// Records of the geocoder's caller requests.
//   _tagGPSAdressInfo: one pooled request of AddGPSAddressParse. Its answer comes
//   through the callback as callback(result, address, city, nParam2, nParam), result
//   non-zero when an address was found. The fields are pointer-wide, so a caller's
//   value and the callback keep their full width on 64-bit builds.
#pragma once

#include <cstdint>

typedef void (*FUNGPSAddressCB)(int result, const wchar_t* address, const wchar_t* city, intptr_t param2,
                                intptr_t param);

struct _tagGPSAdressInfo {
    FUNGPSAddressCB pfnCallback;  // may be null
    intptr_t nParam;              // passed back last
    intptr_t nParam2;             // passed back fourth
    int32_t nJingDu;              // longitude, millionths of a degree
    int32_t nWeiDu;               // latitude
};
