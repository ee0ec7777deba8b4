// hubwire's count of live management-command objects, read in a file of its
// own: hubwire's internal headers do not mix with basekit's.
#include "hubwire/client/CIMngCmd.h"

int HubwireLiveCommands() { return CIMngCmd::LiveCount(); }
