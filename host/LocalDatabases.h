// The host's word on basekit's local databases after login.
#pragma once

// Writes a line to stderr for every local database that cannot be used or whose
// damaged file was kept aside ("fleethost: local database FILE: WHY; ..."; basekit
// logs the same text) and returns how many cannot be used. The host goes on
// without them: what they keep is only remembered locally.
int ReportLocalDatabases();
// At the end of the run: a line to stderr for every local database a write
// into failed after its open ("fleethost: local database FILE: a write failed:
// SQLite's reason[; N writes failed in all]; what is not kept"; basekit logged the
// first failure when it happened); how many such databases there are.
int ReportLocalDatabaseWrites();
