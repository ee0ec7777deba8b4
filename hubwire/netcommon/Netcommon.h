// The common network library: include this for everything, or the single
// headers for the pieces a library uses.
#pragma once

#include "hubwire/netcommon/AVPack.h"
#include "hubwire/netcommon/Helpers8.h"
#include "hubwire/netcommon/HttpText.h"
#include "hubwire/netcommon/LogWriter8.h"
#include "hubwire/netcommon/Md5Digest.h"
#include "hubwire/netcommon/MediaText.h"
#include "hubwire/netcommon/NetPackHead.h"
#include "hubwire/netcommon/NetSock.h"
#include "hubwire/netcommon/SpsReader.h"
#include "hubwire/netcommon/Unzip.h"
