// The host's word on basekit's local databases after login.
#pragma once

// Writes a line to stderr for every local database that cannot be used or whose
// damaged file was kept aside ("fleethost: local database FILE: WHY; ..."; basekit
// logs the same text) and returns how many cannot be used. The host goes on
// without them: what they keep is only remembered locally.
int ReportLocalDatabases();
