// CLibVelmora_808App: the plug-in's application object, one static instance
// built when libtermdesk.so loads and destroyed when it unloads (or the
// process ends). It owns nothing of its own; its exit ends what the plug-in
// keeps for the process: the roll-call dialog (CDlgCallName::DestroyInstance,
// so that no outstanding command calls into unloaded code) and the plug-in's
// language table. When the Qt application ends first, the roll-call dialog goes
// with it (a post routine of the application), while widgets may still be
// deleted.
#pragma once

class CLibVelmora_808App {
public:
    CLibVelmora_808App();
    ~CLibVelmora_808App();
    CLibVelmora_808App(const CLibVelmora_808App&) = delete;
    CLibVelmora_808App& operator=(const CLibVelmora_808App&) = delete;

    bool InitInstance();
    int ExitInstance();
};
