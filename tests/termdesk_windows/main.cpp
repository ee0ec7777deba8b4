// The application lives on main's stack, so it is gone before the test events'
// input devices are torn down with the program's static objects.
//
// Started with TERMDESK_EXIT_CHILD set (by the roll-call exit test), the
// program is a host that makes the roll-call dialog and then ends its Qt
// application: it exits 0 when the dialog went with the application.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

#include "termdesk/frame/DlgCallName.h"
#include "termdesk/frame/TermdeskApi.h"

namespace {
int RollCallExitChild(int argc, char** argv) {
    auto app = std::make_unique<QApplication>(argc, argv);
    if (DLL808_CallName("DEV1") != 0 || !CDlgCallName::HasInstance()) return 3;
    app.reset();
    return CDlgCallName::HasInstance() ? 7 : 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("TERMDESK_EXIT_CHILD")) return RollCallExitChild(argc, argv);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
