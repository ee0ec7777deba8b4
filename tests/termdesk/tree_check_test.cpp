// Check-box propagation over the tree control, through a table of small trees.
#include <gtest/gtest.h>

#include "termdesk/controls/TreeCheckState.h"

using platform::ui::TreeCtrl;
using platform::ui::TreeItem;

namespace {

// A tree from lines of "<indent>name=state" (two blanks per level).
struct Fixture {
    // Item states are 0 for no box, 1 for unchecked and 2 for checked. Names must be unique, since
    // `items` is keyed by them, and a line may go at most one level deeper than the line before
    // it.
    explicit Fixture(const std::vector<std::string>& lines) {
        std::vector<TreeItem> parents;
        for (const std::string& line : lines) {
            const size_t indent = line.find_first_not_of(' ');
            const size_t level = indent / 2;
            const size_t eq = line.find('=');
            const std::string name = line.substr(indent, eq - indent);
            // `parents` holds the path to the current line. After r, g and a, the line "  h=1" has
            // level 1: the path is cut back to r, and h is inserted under parents[0].
            parents.resize(level);
            TreeItem item = tree.InsertItem(std::wstring(name.begin(), name.end()), 0, 0,
                                            level ? parents[level - 1] : platform::ui::kTreeRoot);
            tree.SetItemStateImage(item, std::stoi(line.substr(eq + 1)));
            items[name] = item;
            parents.push_back(item);
        }
    }
    // The map sorts by name, so the expected texts are in alphabetical order and not in tree
    // order, with a blank after the last entry too.
    std::string States() {
        std::string out;
        for (const auto& [name, item] : ordered()) out += name + "=" + std::to_string(tree.GetItemStateImage(item)) + " ";
        return out;
    }
    std::vector<std::pair<std::string, TreeItem>> ordered() {
        std::vector<std::pair<std::string, TreeItem>> v(items.begin(), items.end());
        return v;
    }
    TreeCtrl tree;
    std::map<std::string, TreeItem> items;
};

TEST(TreeCheckStateTest, ParentsFollowTheirChildren) {
    struct Case {
        const char* what;
        std::vector<std::string> tree;
        std::string changed;  // the item the user toggled (already set in the table)
        // With 0 the update stops at the item itself: in the fifth case g becomes 2 while r keeps
        // 1.
        int updateAncestors;
        int want;             // the toggled item's result
        std::string states;
    };
    // One checked child is enough to check a parent. In the first case a=2 lifts g and then r to
    // 2, while h stays 1 because it is not on the path upwards. In the second, g falls to 1 but r
    // keeps 2 through h.
    const std::vector<Case> cases = {
        {"checking one of three leaves checks the group and its ancestors",
         {"r=1", "  g=1", "    a=2", "    b=1", "    c=1", "  h=1", "    d=1"}, "a", 1, 2,
         "a=2 b=1 c=1 d=1 g=2 h=1 r=2 "},
        {"unchecking the last leaf unchecks the group; the root stays while h is checked",
         {"r=2", "  g=2", "    a=1", "    b=1", "  h=2", "    d=2"}, "a", 1, 1, "a=1 b=1 d=2 g=1 h=2 r=2 "},
        {"unchecking the last leaf everywhere unchecks the root",
         {"r=2", "  g=2", "    a=1", "  h=1", "    d=1"}, "a", 1, 1, "a=1 d=1 g=1 h=1 r=1 "},
        {"a child without a box ends the scan: c after it does not count",
         {"r=1", "  g=1", "    a=1", "    n=0", "    c=2"}, "g", 1, 1, "a=1 c=2 g=1 n=0 r=1 "},
        {"the group's own update brings its subtree in line",
         {"r=1", "  g=1", "    a=2", "    b=2"}, "g", 0, 2, "a=2 b=2 g=2 r=1 "},
        {"a first child without a box leaves the group's own state",
         {"r=1", "  g=2", "    n=0", "    a=1"}, "g", 1, 2, "a=1 g=2 n=0 r=2 "},
        {"a tree without boxes stays unchanged", {"r=0", "  g=0", "    a=0"}, "a", 1, 0, "a=0 g=0 r=0 "},
    };
    for (const Case& c : cases) {
        // The update writes into the tree, so each case builds its own, and States is read only
        // after the call.
        Fixture f(c.tree);
        EXPECT_EQ(UpdateTreeCheckState(&f.tree, f.items.at(c.changed), c.updateAncestors), c.want) << c.what;
        EXPECT_EQ(f.States(), c.states) << c.what;
    }
    Fixture f({"r=1", "  a=1", "  b=2"});
    // The children are 1 and 2, and the checked one decides.
    EXPECT_EQ(GetChildrenCheckState(&f.tree, f.items["r"]), 2);
    EXPECT_EQ(GetChildrenCheckState(&f.tree, f.items["a"]), 0);  // no children
    // A null item is accepted and answered with 0.
    EXPECT_EQ(UpdateTreeCheckState(&f.tree, nullptr, 1), 0);
}

}  // namespace
