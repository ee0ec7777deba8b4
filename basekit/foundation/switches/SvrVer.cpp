/*
 * Answers questions about the server generation and mode as 0 or 1, read from the shared CSvrVer
 * object; mode 1002 passes both the normal and the people test.
 */
#include "basekit/foundation/switches/SvrVer.h"

CSvrVer::CSvrVer() = default;
CSvrVer::~CSvrVer() = default;

int IsSvrVerV6() { return CSvrVer::GetInstance()->IsSvrVerV6() ? 1 : 0; }
int IsSvrVerV7() { return CSvrVer::GetInstance()->IsSvrVerV7() ? 1 : 0; }
int IsSupportSvrNormal() {
    int m = CSvrVer::GetInstance()->GetSvrMode();
    return m == 0 || m == 1002 ? 1 : 0;
}
int IsSupportSvrPeople() {
    int m = CSvrVer::GetInstance()->GetSvrMode();
    return m == 1001 || m == 1002 ? 1 : 0;
}
int IsOnlySupportSvrPeople() { return CSvrVer::GetInstance()->GetSvrMode() == 1001 ? 1 : 0; }
int IsSupportDispatch() { return 1; }
