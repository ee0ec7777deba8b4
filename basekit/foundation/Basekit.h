// Chief header of basekit's helper library: everything the other libraries and the
// host use of the foundation's core (singletons, locks, threads, log writer,
// language table, folders, time and list helpers, conversions, host callbacks,
// server version, error texts, text helpers).
#pragma once

#include "AppPath.h"
#include "AutoLock.h"
#include "BasekitExport.h"
#include "ErrorString.h"
#include "GpsPredicates.h"
#include "HostCallbacks.h"
#include "Language.h"
#include "ListUtils.h"
#include "LogWriter.h"
#include "ModelSeams.h"
#include "MutexLock.h"
#include "StaticObject.h"
#include "StringSTL.h"
#include "SvrVer.h"
#include "TextConvert.h"
#include "TextHelpers.h"
#include "ThreadBase.h"
#include "TimeUtils.h"
