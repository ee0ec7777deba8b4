// The shared tree control and image list on the offscreen platform: structure and
// item values, check boxes driven by real mouse clicks, sorting that keeps the
// subtrees open, and the icons and check boxes as they are drawn.
#include <gtest/gtest.h>

#include <vector>

#include <QImage>
#include <QTest>

#include "QtApp.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/TreeCtrl.h"

using namespace platform::ui;

namespace {

// One flat colour means that a single sampled pixel tells which image was drawn.
QImage Solid(QColor colour, QSize size = QSize(16, 16)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The application exists before the fixture's widgets are made.
struct WithApp {
    WithApp() { uitest::EnsureApp(); }
};

// Base classes are constructed before members, so WithApp has the application running by the time
// the TreeCtrl member is built. Doing this in SetUp would be too late, since a QWidget needs an
// existing QApplication.
struct TreeFixture : ::testing::Test, WithApp {
    void SetUp() override {
        // The order of these calls fixes the indices that the tests pass as item images: 0 is red,
        // 1 is blue and 2 is green. The white mask matches none of the three colours.
        images.Add(Solid(Qt::red), 0xFFFFFF);    // 0
        images.Add(Solid(Qt::blue), 0xFFFFFF);   // 1
        images.Add(Solid(Qt::green), 0xFFFFFF);  // 2
        tree.SetImageList(&images);
        tree.resize(300, 400);
        tree.show();
        // Rectangles and pixels are meaningful once the window is shown. A fatal failure here
        // makes gtest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    }
    QColor PixelAt(QPoint p) {
        // Pending layout and paint work is done first, so the grab shows the latest item state.
        // The point is in viewport coordinates, as the grab is of the viewport and not of the
        // whole widget.
        QApplication::processEvents();
        return tree.viewport()->grab().toImage().pixelColor(p);
    }
    // Declared before the tree so that it is destroyed after it, because the tree is given a
    // pointer to this list.
    ImageList images;
    TreeCtrl tree;
};

}  // namespace

TEST(ImageListTest, MaskPlaceholdersAndRefusals) {
    uitest::EnsureApp();
    ImageList list;
    QImage picture = Solid(Qt::white);
    // One red pixel in a white picture lets the same Add show both sides of masking: white turns
    // transparent and red stays.
    picture.setPixelColor(3, 3, Qt::red);
    EXPECT_EQ(list.Add(picture, 0xFFFFFF), 0);
    EXPECT_EQ(list.Image(0).pixelColor(0, 0).alpha(), 0) << "the mask colour is transparent";
    EXPECT_EQ(list.Image(0).pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(list.Add(QImage(), 0xFFFFFF), -1) << "a picture that failed to load adds nothing";
    EXPECT_EQ(list.AddPlaceholder(), 1);
    EXPECT_TRUE(list.IsPlaceholder(1));
    EXPECT_EQ(list.Add(Solid(Qt::blue), 0xFFFFFF), 2) << "a placeholder keeps the indices after it";
    // Indices beyond either end, 5 in a list of three and -1, give null results.
    EXPECT_TRUE(list.Icon(5).isNull());
    EXPECT_TRUE(list.Image(-1).isNull());
}

TEST_F(TreeFixture, StructureValuesAndDeletion) {
    TreeItem root = tree.InsertItem(L"root", 0, 0);
    TreeItem a = tree.InsertItem(L"a", 1, 2, root);
    TreeItem b = tree.InsertItem(L"b", 1, 1, root);
    // The trailing 0 is the position among the siblings, so this item lands ahead of "a" and "b"
    // although it is inserted after them.
    TreeItem first = tree.InsertItem(L"first", 2, 2, root, 0);
    TreeItem a1 = tree.InsertItem(L"a1", 2, 2, a);
    tree.SetItemData(a, 77);
    // A value with every bit set would show any narrowing on the way in or out.
    tree.SetItemData(a1, ~uintptr_t{0});

    EXPECT_EQ(tree.GetRootItem(), root);
    EXPECT_EQ(tree.GetChildItem(root), first);
    EXPECT_EQ(tree.GetNextSiblingItem(first), a);
    EXPECT_EQ(tree.GetNextSiblingItem(b), nullptr);
    EXPECT_EQ(tree.GetPrevSiblingItem(a), first);
    EXPECT_EQ(tree.GetParentItem(a1), a);
    EXPECT_EQ(tree.GetParentItem(root), nullptr);
    // kTreeRoot stands for the level above the top items, so its first child is the root item,
    // while GetParentItem(root) gives nullptr.
    EXPECT_EQ(tree.GetChildItem(kTreeRoot), root);
    EXPECT_EQ(tree.GetItemData(a1), ~uintptr_t{0}) << "item data is pointer-wide";
    int image = -1, selected = -1;
    ASSERT_TRUE(tree.GetItemImage(a, image, selected));
    EXPECT_EQ(image, 1);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(tree.GetCount(), 5);
    // A dump line holds the text, the normal and selected image, the data and the state image,
    // indented by two spaces per level. Siblings appear in tree order, so "first" precedes "a".
    EXPECT_EQ(tree.Dump(), L"root [0/0] data=0 state=0\n"
                           L"  first [2/2] data=0 state=0\n"
                           L"  a [1/2] data=77 state=0\n"
                           L"    a1 [2/2] data=18446744073709551615 state=0\n"
                           L"  b [1/1] data=0 state=0\n");

    EXPECT_TRUE(tree.Expand(root, kTreeExpand));
    EXPECT_TRUE(tree.IsExpanded(root));
    EXPECT_TRUE(tree.Expand(root, kTreeToggle));
    EXPECT_FALSE(tree.IsExpanded(root));
    EXPECT_FALSE(tree.Expand(nullptr, kTreeExpand));

    tree.SelectItem(a1);
    EXPECT_EQ(tree.GetSelectedItem(), a1);
    // The selected item a1 lies inside this subtree, so the deletion also covers a selected item.
    // Five items less "a" and "a1" leave three, and both handles are dead from here on.
    tree.DeleteItem(a);
    EXPECT_EQ(tree.GetCount(), 3) << "a subtree goes with its item";
    tree.DeleteChildren(root);
    EXPECT_FALSE(tree.ItemHasChildren(root));
    tree.DeleteAllItems();
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_EQ(tree.GetRootItem(), nullptr);
}

TEST_F(TreeFixture, ItemsBuiltApartArePlacedInOrderInOneInsertion) {
    tree.SetCheckBoxes(true);
    TreeItem root = tree.InsertItem(L"root", 0, 0);
    tree.InsertItem(L"existing", 1, 1, root);
    tree.Expand(root, kTreeExpand);
    std::vector<TreeItem> batch;
    for (const wchar_t* name : {L"v1", L"v2", L"v3"}) {
        TreeItem item = tree.CreateItem(name, 2, 2);
        // The batch size is read before the push, so the three items get 10, 11 and 12.
        tree.SetItemData(item, batch.size() + 10);
        batch.push_back(item);
    }
    tree.InsertItem(L"chn", 1, 1, batch[1]);  // children may hang under an item not placed yet
    // State 0 is set while the item is still outside the tree. Placement must keep it and not
    // apply the check-box default, as the state=0 of v3 in the dump shows.
    tree.SetItemStateImage(batch[2], 0);
    EXPECT_EQ(tree.GetCount(), 2) << "built items are not in the tree yet";

    int insertions = 0;
    // Connected after "root" and "existing" are in, so the count covers the two AppendItems calls.
    // One signal for three items shows a single insertion, and the empty batch must add none.
    QObject::connect(tree.model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
    tree.AppendItems(root, batch);
    tree.AppendItems(root, {});
    EXPECT_EQ(insertions, 1);
    EXPECT_EQ(tree.Dump(), L"root [0/0] data=0 state=1\n"
                           L"  existing [1/1] data=0 state=1\n"
                           L"  v1 [2/2] data=10 state=1\n"
                           L"  v2 [2/2] data=11 state=1\n"
                           L"    chn [1/1] data=0 state=1\n"
                           L"  v3 [2/2] data=12 state=0\n");
    EXPECT_TRUE(tree.Expand(batch[1], kTreeExpand));
    EXPECT_TRUE(tree.IsExpanded(batch[1])) << "a placed item expands";

    TreeItem stray = tree.CreateItem(L"never placed", 0, 0);
    // An item that was not placed can be deleted directly. The count stays at 6: root, existing,
    // v1, v2, chn and v3.
    tree.DeleteItem(stray);
    EXPECT_EQ(tree.GetCount(), 6);
}

TEST_F(TreeFixture, CheckBoxesOnlyWhereAStateImageIs) {
    tree.SetCheckBoxes(true);
    TreeItem root = tree.InsertItem(L"root", 0, 0);
    TreeItem plain = tree.InsertItem(L"channel", 0, 0, root);
    tree.Expand(root, kTreeExpand);
    EXPECT_EQ(tree.GetItemStateImage(root), 1) << "a check-box tree gives new items state 1";
    // State 0 means no check box at all, which differs from state 1, an unchecked box.
    tree.SetItemStateImage(plain, 0);
    QApplication::processEvents();

    const QRect box = tree.StateIconRect(root);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_TRUE(tree.StateIconRect(plain).isEmpty());
    EXPECT_GT(tree.IconRect(root).left(), box.right()) << "the icon follows the check box";
    // The child sits one level deeper, so with a box its icon would start one indentation to the
    // right of the root's icon. Starting further left shows that no room was kept for a box.
    EXPECT_LT(tree.IconRect(plain).left(), tree.IconRect(root).left() + tree.indentation())
        << "without a state image the icon takes the box's place";
    EXPECT_EQ(PixelAt(tree.IconRect(root).center()), QColor(Qt::red));

    // State images map to Qt check states: 2 is checked, 3 is partially checked, and 0 leaves the
    // role without a value, so Qt has no box to draw.
    tree.SetItemStateImage(root, 2);
    EXPECT_TRUE(tree.GetCheck(root));
    EXPECT_EQ(tree.topLevelItem(0)->checkState(0), Qt::Checked);
    tree.SetItemStateImage(root, 3);
    EXPECT_EQ(tree.topLevelItem(0)->checkState(0), Qt::PartiallyChecked);
    tree.SetItemStateImage(root, 0);
    EXPECT_FALSE(tree.topLevelItem(0)->data(0, Qt::CheckStateRole).isValid());
    // Clearing the check of an item without a box still sets state 1, so the item gains an
    // unchecked box.
    tree.SetCheck(plain, false);
    EXPECT_EQ(tree.GetItemStateImage(plain), 1);
}

TEST_F(TreeFixture, ClicksOnTheBoxToggleUnlessTheHandlerTakesThem) {
    tree.SetCheckBoxes(true);
    TreeItem a = tree.InsertItem(L"vehicle a", 0, 0);
    TreeItem b = tree.InsertItem(L"vehicle b", 0, 0);
    // The selection starts on the other item, so a click on the box of "a" would reveal itself if
    // it moved the selection.
    tree.SelectItem(b);
    std::vector<std::pair<TreeItem, unsigned>> clicks;
    std::vector<TreeItem> checks;
    int answer = 0;
    // The handler returns the captured variable, so the test can change the answer between clicks:
    // 0 lets the tree toggle the box, 1 suppresses it.
    tree.SetClickHandler([&](TreeItem item, unsigned flags) {
        clicks.emplace_back(item, flags);
        return answer;
    });
    tree.SetCheckHandler([&](TreeItem item) { checks.push_back(item); });
    QApplication::processEvents();

    const QPoint box = tree.StateIconRect(a).center();
    unsigned flags = 0;
    EXPECT_EQ(tree.HitTest(box, &flags), a);
    EXPECT_EQ(flags, kTreeHitOnStateIcon);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(tree.GetItemStateImage(a), 2);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].second, kTreeHitOnStateIcon);
    // The check handler reports toggles that took place, so the suppressed click below leaves its
    // count at 1.
    EXPECT_EQ(checks, std::vector<TreeItem>{a});
    EXPECT_EQ(tree.GetSelectedItem(), b) << "a click on a box leaves the caret";

    answer = 1;
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(tree.GetItemStateImage(a), 2) << "the handler kept the toggle off";
    EXPECT_EQ(checks.size(), 1u);

    answer = 0;
    const QRect label = tree.visualItemRect(a);
    // Twelve pixels past the icon's right edge falls on the text, and the row's centre gives the
    // height.
    const QPoint onLabel(tree.IconRect(a).right() + 12, label.center().y());
    EXPECT_EQ(tree.HitTest(onLabel, &flags), a);
    EXPECT_EQ(flags, kTreeHitOnLabel);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, onLabel);
    EXPECT_EQ(tree.GetSelectedItem(), a);
    EXPECT_EQ(tree.GetItemStateImage(a), 2) << "a click on the label never toggles";
    EXPECT_EQ(clicks.back().second, kTreeHitOnLabel);

    // This point is below the two rows but inside the 300 by 400 tree. The click handler still
    // runs, with a null item.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(150, 390));
    EXPECT_EQ(clicks.back().first, nullptr);
    EXPECT_EQ(clicks.back().second, kTreeHitNowhere);

    tree.SetCheckBoxes(false);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(tree.GetItemStateImage(a), 2) << "without check boxes a click toggles nothing";
}

TEST_F(TreeFixture, SortingIsStableAndKeepsSubtreesOpen) {
    TreeItem root = tree.InsertItem(L"root", 0, 0);
    const int keys[] = {3, 1, 2, 1, 0};
    std::vector<TreeItem> items;
    for (int i = 0; i < 5; ++i) {
        TreeItem item = tree.InsertItem(L"n" + std::to_wstring(i), 0, 0, root);
        // The tens digit carries the sort key and the units digit the insertion order, giving 30,
        // 11, 22, 13 and 4.
        tree.SetItemData(item, static_cast<uintptr_t>(keys[i] * 10 + i));
        tree.InsertItem(L"child", 0, 0, item);
        tree.Expand(item, kTreeExpand);
        items.push_back(item);
    }
    tree.Expand(root, kTreeExpand);
    // Static storage lets the comparator write to it without a capture, so the lambda stays
    // convertible to a plain function pointer.
    static intptr_t seenSortValue = 0;
    auto byTens = [](uintptr_t a, uintptr_t b, intptr_t sortValue) {
        seenSortValue = sortValue;
        // Both quotients become signed before the subtraction, so a smaller key gives a negative
        // result. For n1 and n3, 11 / 10 - 13 / 10 is 0, and a stable sort leaves n1 first.
        return static_cast<int>(a / 10) - static_cast<int>(b / 10);
    };
    ASSERT_TRUE(tree.SortChildrenCB(root, byTens, 42));
    EXPECT_EQ(seenSortValue, 42);
    std::vector<std::wstring> order;
    for (TreeItem it = tree.GetChildItem(root); it; it = tree.GetNextSiblingItem(it)) {
        order.push_back(tree.GetItemText(it));
        EXPECT_TRUE(tree.IsExpanded(it)) << "sorting keeps a subtree open";
        EXPECT_EQ(tree.GetChildCount(it), 1);
    }
    EXPECT_EQ(order, (std::vector<std::wstring>{L"n4", L"n1", L"n3", L"n2", L"n0"})) << "equal keys keep their order";
    EXPECT_FALSE(tree.SortChildrenCB(root, nullptr, 0));
}

TEST_F(TreeFixture, SelectedItemsDrawTheirSelectedImage) {
    TreeItem a = tree.InsertItem(L"a", 0, 1);
    TreeItem b = tree.InsertItem(L"b", 2, 2);
    TreeItem missing = tree.InsertItem(L"c", 9, 9);
    QApplication::processEvents();
    EXPECT_EQ(PixelAt(tree.IconRect(a).center()), QColor(Qt::red));
    EXPECT_EQ(PixelAt(tree.IconRect(b).center()), QColor(Qt::green));
    EXPECT_TRUE(tree.IconRect(missing).isEmpty()) << "an index the list lacks draws no icon";
    tree.SelectItem(a);
    EXPECT_EQ(PixelAt(tree.IconRect(a).center()), QColor(Qt::blue));
    // Both images are replaced, so "b" must turn from green to blue although it is not selected.
    tree.SetItemImage(b, 1, 1);
    EXPECT_EQ(PixelAt(tree.IconRect(b).center()), QColor(Qt::blue));
}

// The application lives on main's stack, so it is gone before the test events'
// input devices are torn down with the program's static objects.
int main(int argc, char** argv) {
    // Qt picks its platform plugin while the QApplication is constructed, so the default has to be
    // set before that. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
