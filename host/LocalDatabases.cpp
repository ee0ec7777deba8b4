/*
 * Asks basekit's database manager about each of three local databases, first for trouble at the
 * open and later for failed writes, prints what it says to stderr and returns a count.
 */
#include "host/LocalDatabases.h"

#include <cstdio>
#include <string>

#include "basekit/foundation/storage/LocalDatabaseMgr.h"
#include "platform/core/Codec.h"

int ReportLocalDatabases() {
    int unusable = 0;
    for (enumLocalDatabase db : {LOCALDB_USER, LOCALDB_APP, LOCALDB_ADDRESS}) {
        bool working = true;
        const std::wstring problem = CLocalDatabaseMgr::GetInstance()->GetOpenProblem(db, &working);
        if (problem.empty()) continue;
        std::fprintf(stderr, "fleethost: local database %s\n", platform::WideToUtf8(problem).c_str());
        // A problem text can come with a database that still works; that one is printed but not
        // counted.
        if (!working) ++unusable;
    }
    return unusable;
}

int ReportLocalDatabaseWrites() {
    int failed = 0;
    for (enumLocalDatabase db : {LOCALDB_USER, LOCALDB_APP, LOCALDB_ADDRESS}) {
        const std::wstring problem = CLocalDatabaseMgr::GetInstance()->GetWriteProblem(db);
        if (problem.empty()) continue;
        std::fprintf(stderr, "fleethost: local database %s\n", platform::WideToUtf8(problem).c_str());
        ++failed;
    }
    return failed;
}
