// Rewrites the texts of a vehicle record from UTF-8 to the ANSI code page, for
// hosts and plug-ins that work with the old servers' text form.
#pragma once

#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/model/ModelExport.h"

// Copies the 856 bytes, then rewrites every text field of the destination as ANSI
// converted from the source's UTF-8, each cut to its field size minus one byte and
// a NUL: the vehicle number, the vehicle name (from the text that starts at 36 and
// ends at the first NUL before 106), the text at 68, the long name, and the text
// fields of the record's layout kind (1: all but the unit bytes and sensor names
// 5 and 6; 16; 256). Null pointers do nothing.
BASEKIT_API void ChangeDevInfoFromUTF8ToAsic(_tagGPSDevInfo* destination, const _tagGPSDevInfo* source);
