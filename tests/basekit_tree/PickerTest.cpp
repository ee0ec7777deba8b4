// The device-picker request: made and freed by its two functions, handed to the
// one registered picker, which writes the choice back.
#include "TreeFixture.h"
#include "basekit/model/DevListDataBase.h"

using namespace treetest;

namespace {

int g_calls = 0;
// Returns nFilterOnline as the first picked ID, so the test can see that the parameters reached
// the picker: 0x11 comes back in the list. Its return value 1 becomes the result of Start.
int FirstPicker(CDevListDataBase* request) {
    ++g_calls;
    _tagFillTreeParamEx_S p;
    request->GetParam(&p);
    const int picked[] = {p.nFilterOnline, 7};
    request->SetMultiVehiID(picked, 2);
    request->SetSelectVehiID(7);
    request->SetSelectChannel(3);
    return 1;
}
// The 99 would show up as the result of Start if the second registration had replaced the first.
int SecondPicker(CDevListDataBase*) { return 99; }

class PickerTest : public TreeTest {
protected:
    // The first registration stands for the whole process, so it is cleared before and after each
    // test; otherwise the picker of one test would still be there in the next.
    void SetUp() override {
        TreeTest::SetUp();
        model::ResetDevListPicker();
        g_calls = 0;
    }
    void TearDown() override {
        model::ResetDevListPicker();
        TreeTest::TearDown();
    }
};

// Copies the IDs and releases the array. For none, out stays null with a count of 0, which gives
// an empty vector.
std::vector<int> Picked(const CDevListDataBase* r) {
    int* out = nullptr;
    int count = -1;
    r->GetMultiVehiID(&out, count);
    std::vector<int> ids(out, out + count);
    BASEKIT_Release(out);
    return ids;
}

}  // namespace

TEST_F(PickerTest, StartHandsTheRequestToTheFirstPicker) {
    CDevListDataBase* r = CreateDevListObject();
    ASSERT_NE(r, nullptr);
    _tagFillTreeParamEx_S p = Param();
    p.nFilterOnline = 0x11;
    r->SetParam(&p);
    r->SetMultiSelect(1);
    EXPECT_EQ(r->Start(), 2) << "no picker";
    EXPECT_TRUE(Picked(r).empty()) << "and the request is unchanged";
    EXPECT_EQ(r->GetSelectVehiID(), 0);

    EXPECT_EQ(CDevListDataBase::SetFUNCSelectDevList(&FirstPicker), 1);
    EXPECT_EQ(CDevListDataBase::SetFUNCSelectDevList(&SecondPicker), 0) << "the first registration stands";
    EXPECT_EQ(r->Start(), 1);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(Picked(r), (std::vector<int>{0x11, 7})) << "the picker read the parameters and wrote the choice";
    EXPECT_EQ(r->GetSelectVehiID(), 7);
    EXPECT_EQ(r->GetSelectChannel(), 3);
    EXPECT_EQ(r->GetMultiSelect(), 1);

    CDevListDataBase* copy = CreateDevListObject();
    *copy = *r;
    EXPECT_EQ(Picked(copy), (std::vector<int>{0x11, 7}));
    _tagFillTreeParamEx_S back;
    copy->GetParam(&back);
    // Compares the raw bytes, padding included, so the block has to pass through SetParam, the
    // assignment and GetParam byte for byte.
    EXPECT_EQ(std::memcmp(&back, &p, sizeof(p)), 0);
    DeleteDevListObject(copy);
    DeleteDevListObject(r);
    // DeleteDevListObject sets the caller's pointer to null, and the second call shows that it
    // accepts null.
    EXPECT_EQ(r, nullptr);
    DeleteDevListObject(r);
}

TEST_F(PickerTest, PickedIds) {
    CDevListDataBase* r = CreateDevListObject();
    const int three[] = {5, 5, 9};
    r->SetMultiVehiID(three, 3);
    EXPECT_EQ(Picked(r), (std::vector<int>{5, 5, 9})) << "in order, duplicates kept";
    // three + 2 points at the 9. Each call replaces the earlier list instead of adding to it.
    r->SetMultiVehiID(three + 2, 1);
    EXPECT_EQ(Picked(r), (std::vector<int>{9}));
    r->SetMultiVehiID(three, 0);
    int* out = reinterpret_cast<int*>(0x1);
    int count = -1;
    r->GetMultiVehiID(&out, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(out, reinterpret_cast<int*>(0x1)) << "nothing allocated for none";
    r->SetMultiVehiID(three, 2);
    // Without a place for the array the call still reports the count.
    r->GetMultiVehiID(nullptr, count);
    EXPECT_EQ(count, 2);
    DeleteDevListObject(r);
}
