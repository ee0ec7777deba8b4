// Bounded text copies into the fixed char fields of the library's records,
// and the pieces of the common network library the media code names.
#pragma once

#include <cstddef>

#include "hubwire/netcommon/Helpers8.h"
#include "hubwire/netcommon/NetSock.h"

namespace streamio {

using netcommon::_tagSvrAddrInfo;
using netcommon::IsTickElapsed;

// Copies at most max characters of src into dst[max + 1], always terminated;
// a null src gives an empty text.
void CopyText(char* dst, const char* src, size_t max);

// IPv4 address of a dotted or host-name text, network order. False when the
// text cannot be resolved (out is left alone).
bool ResolveHost(const char* text, uint32_t* out);

}  // namespace streamio
