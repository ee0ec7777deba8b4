// Linkage actions of an alarm plug-in over basekit's alarm linkage table (user.db
// of the logged-in user): the lookup with its two fall-backs and the batch store.
// Stateless; runs on the caller's thread (basekit's store locks itself).
#pragma once

#include <cstdint>

#include "basekit/foundation/storage/LocalDatabaseRecords.h"

namespace alarmplugin {

// Fills the record from the row of its vehicle and type; when there is none and
// the vehicle is not -1, from the default row (vehicle -1) of the type; when
// there is none either, with the built-in default (the whole day, sound value 3,
// recording and preview values 30, no action switched on). The vehicle id is -1
// whenever a default was used. Every byte but the vehicle id and the type is
// cleared first, so that nothing the caller left in the record reads as a stored
// setting.
void LoadActionOrDefault(_tagAlarmBaseAction& action);

// Stores one record as the row of its vehicle and type; true when it was stored.
bool StoreAction(const _tagAlarmBaseAction& action);

// Stores count records in array order, inside one transaction when count > 1;
// keyOf, when given, maps each record's type field to the type stored (on a copy).
// True when every record was stored; a count of 0 or less stores nothing.
bool SaveActions(int count, const _tagAlarmBaseAction* actions, int32_t (*keyOf)(int32_t) = nullptr);

}  // namespace alarmplugin
