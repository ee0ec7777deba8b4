// Chief header of basekit's helper library: everything the other libraries and the
// host use of the foundation's core (singletons, locks, threads, log writer,
// language table, folders, time and list helpers, conversions, host callbacks,
// server version, error texts, text helpers).
#pragma once

#include "basekit/foundation/core/AppPath.h"
#include "basekit/foundation/core/AutoLock.h"
#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/text/ErrorString.h"
#include "basekit/foundation/records/GpsPredicates.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/foundation/core/ListUtils.h"
#include "basekit/foundation/core/LogWriter.h"
#include "basekit/foundation/core/MutexLock.h"
#include "basekit/foundation/core/StaticObject.h"
#include "basekit/foundation/text/StringSTL.h"
#include "basekit/foundation/switches/SvrVer.h"
#include "basekit/foundation/text/TextConvert.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "basekit/foundation/core/ThreadBase.h"
#include "basekit/foundation/core/TimeUtils.h"
