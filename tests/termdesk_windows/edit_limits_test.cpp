// Every length-limited edit of the command and setting dialogs at its limit:
// one character more than the limit is typed (a multi-line edit takes it at
// once, as a paste would), and the edit keeps exactly the limit's characters:
// the last kept is there, the first dropped is not. Digits are typed, so the
// number edits take them too.
#include "DialogFixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include "termdesk/controls/EditBounds.h"

using namespace wintest;

namespace {

struct LimitedEdit {
    int id;
    int limit;
};

struct KindEdits {
    int kind;
    const char* dialog;
    std::vector<LimitedEdit> edits;
};

// Digits that never repeat at a distance of one, so the kept text shows where
// it was cut; a leading zero keeps the number small enough for every range.
QString Typed(int n) {
    QString s;
    for (int i = 0; i < n; ++i) s += QChar('0' + (i * 7) % 10);
    return s;
}

const std::vector<KindEdits>& Table() {
    static const std::vector<KindEdits> table = {
        {0, "circle", {{3014, 10}, {3023, 3}, {3017, 3}, {3018, 8}}},
        {3, "route", {{4003, 10}}},
        {8, "wireless upgrade",
         {{4125, 300}, {4126, 20}, {4127, 20}, {4129, 300}, {4130, 5}, {4131, 5}, {4132, 10}, {4133, 20},
          {4134, 30}, {4135, 5}}},
        {9, "server connection",
         {{4149, 16}, {4126, 30}, {4127, 20}, {4128, 20}, {4129, 50}, {4130, 5}, {4131, 5}, {4135, 5}}},
        {12, "text message", {{4167, 1024}}},
        {13, "event setting", {{4100, 3}, {4101, 127}, {4110, 3}, {4111, 127}}},
        {14, "question", {{4171, 127}, {4172, 127}, {4175, 127}}},
        {15, "information menu", {{4100, 3}, {4101, 127}, {4110, 3}, {4111, 127}}},
        {16, "information service", {{4193, 3}, {4161, 127}}},
        {17, "call back", {{4195, 20}}},
        {18, "phone book", {{4035, 20}, {4037, 20}, {4044, 20}, {4046, 20}}},
        {20, "recorder collection", {{4396, 2}}},
        {21, "public key", {{4219, 9}, {4220, 128}}},
        {22, "position tracking", {{4213, 4}, {4216, 5}}},
        {27, "camera shot",
         {{4247, 3}, {4249, 5}, {4251, 5}, {4260, 2}, {4263, 3}, {4265, 3}, {4271, 3}, {4274, 3}}},
        {28, "sound recording", {{4282, 5}}},
        {29, "media upload", {{4247, 3}}},
        {30, "media search", {{4290, 3}}},
        {32, "check post", {{4321, 256}}},
        {36, "night driving", {{4344, 10}, {4335, 3}}},
        {37, "driving ban", {{4332, 3}, {4333, 3}}},
        {38, "terminal parameters", {{4360, 10}, {4370, 10}, {4372, 10}, {4380, 10}, {4378, 10}}},
        {42, "external screen", {{4360, 512}}},
        {49, "status signals", {{4391, 10}, {4391 + 3 * 7, 10}}},
        {100, "alarm handling", {{4161, 256}}},
    };
    return table;
}

}  // namespace

class EditLimits : public DialogWindowTest {};

TEST_F(EditLimits, EveryLimitedEditKeepsItsLastCharacterAndDropsTheNext) {
    for (const KindEdits& k : Table()) {
        SCOPED_TRACE(k.dialog);
        CDlgMain* w = Open(k.kind);
        ASSERT_NE(w, nullptr) << k.kind;
        for (const LimitedEdit& e : k.edits) {
            QWidget* item = Item(w, e.id);
            ASSERT_TRUE(qobject_cast<QLineEdit*>(item) || qobject_cast<QPlainTextEdit*>(item)) << e.id;
            // Some edits wait for a choice of the dialog before they take text.
            item->setEnabled(true);
            const QString typed = Typed(e.limit + 1);
            Type(w, e.id, typed);
            auto* line = qobject_cast<QLineEdit*>(item);
            const QString kept = line ? line->text() : qobject_cast<QPlainTextEdit*>(item)->toPlainText();
            EXPECT_EQ(kept.size(), e.limit) << "edit " << e.id;
            EXPECT_EQ(kept, typed.left(e.limit)) << "edit " << e.id;
        }
        Close(w);
    }
}

// The range each number field tells in its balloon: a number field whose range
// grew or shrank by one shows the user a wrong bound.
TEST_F(EditLimits, EveryNumberFieldHasItsRange) {
    struct Range {
        int kind, id, minimum, maximum;
    } const ranges[] = {
        {0, 3023, 0, 255},    {0, 3017, 0, 255},    {8, 4130, 0, 65535},  {8, 4131, 0, 65535},  {8, 4135, 0, 65535},  {9, 4130, 0, 65535},
        {9, 4131, 0, 65535},  {9, 4135, 0, 65535},  {13, 4100, 0, 255},   {13, 4110, 0, 255},
        {15, 4100, 0, 255},   {16, 4193, 0, 255},   {22, 4213, 0, 1800},  {22, 4216, 0, 65535},
        {27, 4247, 1, 255},   {27, 4249, 0, 65535}, {27, 4251, 0, 65535}, {27, 4260, 1, 10},
        {27, 4263, 0, 255},   {27, 4265, 0, 127},   {27, 4271, 0, 127},   {27, 4274, 0, 255},
        {28, 4282, 0, 65535}, {29, 4247, 0, 255},   {30, 4290, 0, 255},   {31, 4301, 0, 255},
    };
    int open = -1;
    CDlgMain* w = nullptr;
    for (const Range& r : ranges) {
        if (r.kind != open) {
            if (w) Close(w);
            w = Open(r.kind);
            ASSERT_NE(w, nullptr) << r.kind;
            open = r.kind;
        }
        auto* field = dynamic_cast<CEditBounds*>(Item(w, r.id));
        ASSERT_NE(field, nullptr) << r.kind << "/" << r.id;
        EXPECT_EQ(field->Minimum(), r.minimum) << r.kind << "/" << r.id;
        EXPECT_EQ(field->Maximum(), r.maximum) << r.kind << "/" << r.id;
    }
    if (w) Close(w);
}
