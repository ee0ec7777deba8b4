// basekit reads the dispatch flag and the session from the server client itself:
// a real login through libhubwire.so against the platform simulator, and nothing
// installed in between. The people-only question is the foundation's own
// (CSvrVer, given the login reply's work mode as a host gives it).
#include <cstring>
#include <memory>

#include "TreeFixture.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/switches/SvrVer.h"
#include "basekit/model/WebUrl.h"
#include "hubwire/client/HubwireApi.h"
#include "tests/common/DispatchLogin.h"

using namespace treetest;

namespace {

// The expected links below spell this text out, so a change here has to be repeated there.
constexpr char kSession[] = "S-disp-7f3a";

CWebUrl* web() { return CWebUrl::GetInstance(); }

// An empty text matches every vehicle of the store that the registry chooses, so the ids tell
// which side answered.
std::vector<int> SearchAll() {
    CVehicleBase** out = nullptr;
    int count = 0;
    Registry()->SearchDevice(L"", &out, count);
    return regtest::IdsOf(out, count);
}

}  // namespace

// Both sides are filled before any login, with ids that do not overlap: vehicles 1 and 2 on the
// normal side, 50 on the push-to-talk side. What changes between the checks is then the login
// alone.
class DispatchLoginTest : public TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        modelsettings::SetServer(false, false);  // web links of a server before V7
        // No session source is left installed, so the session in a link has to come from the
        // server client.
        CWebUrl::SetSessionSource(nullptr);
        login = std::make_unique<fleettest::DispatchLogin>();

        regtest::Lists normal;
        normal.Vehicle(1, "Bus 1", 0, {{101, "D1", true}});
        normal.Vehicle(2, "Bus 2", 0, {{102, "D2", true}});
        regtest::MergeNormal(normal);
        regtest::Lists ptt;
        ptt.Vehicle(50, "Radio 50", 0, {{150, "PD50", true}});
        Registry()->UpdatePttVehiAndGroupInfo(ptt.V(), ptt.VN(), ptt.G(), ptt.GN());
        const _tagKVOPttGroupInfo groups[] = {PttGroup(4, "Alpha", 1)};
        const _tagKVOPttGroupMember members[] = {PttMember(4, 41, "PD50", "Radio driver")};
        CDispatchBaseMgr::GetInstance()->InitGroupInfo(groups, 1, members, 1);

        // The configured web server, so that its links carry the session.
        CMgrAppInfo::GetInstance()->SetLoginInfo(L"127.0.0.1", login->sim.Port(), L"co", L"user", L"", L"127.0.0.1");
        // The copy is taken before the web host and port are changed, so TearDown can put the
        // earlier values back.
        savedApp = CMgrAppInfo::GetInstance()->GetAppInfo();
        _tagGPSAppInfo info = savedApp;
        info.nWebPort = 8080;
        info.cWebHttps = 0;
        std::strcpy(info.szWebHost, "web.example");
        CMgrAppInfo::GetInstance()->SetAppInfo(info);
    }
    void TearDown() override {
        // The login goes first, before the settings it was made with are replaced. The login info
        // is emptied after savedApp is set, because that copy was taken when the info was already
        // filled in. Work mode and version are process-wide and go back to 0.
        login.reset();
        CMgrAppInfo::GetInstance()->SetAppInfo(savedApp);
        CMgrAppInfo::GetInstance()->SetLoginInfo(L"", 0, L"", L"", L"", L"");
        CSvrVer::GetInstance()->SetSvrMode(0);
        CSvrVer::GetInstance()->SetSvrVer(0);
        TreeTest::TearDown();
    }

    // People-only is the default because the dispatch flag takes effect only together with that
    // work mode.
    void LogIn(uint32_t dispatch, uint32_t workMode = fleettest::DispatchLogin::kPeopleOnly) {
        login->LogIn(dispatch, workMode, kSession);
    }

    // Mode 0 tree root (the push-to-talk tree names its own) and the mode 1 image count.
    std::wstring TreeRootText() {
        _tagFillTreeParamEx_S p = Param(L"");
        FillCtrlVehicleInfo(&p);
        return tree->GetItemText(tree->GetRootItem());
    }
    // A new list is filled at each call, so the count shows the side chosen at that moment.
    static int StateImageCount() {
        platform::ui::ImageList list;
        CMgrDevImg::GetInstance()->InitDevStateImgList(list, 1);
        return list.GetImageCount();
    }

    std::unique_ptr<fleettest::DispatchLogin> login;
    _tagGPSAppInfo savedApp{};
};

// The image counts and the root text are checked first: if the two sides had equal counts or the
// text were empty, the later comparisons could pass on the wrong side.
TEST_F(DispatchLoginTest, DispatchFlagOfTheLoginChoosesThePushToTalkSide) {
    const int normalImages = [] {
        platform::ui::ImageList list;
        CMgrDevImg::GetInstance()->InitDevStateImgList(list, 0);
        return list.GetImageCount();
    }();
    platform::ui::ImageList dispatchImages;
    CMgrDevImg::GetInstance()->InitDispatchImgList(dispatchImages);
    ASSERT_NE(dispatchImages.GetImageCount(), normalImages);
    const std::wstring pttRoot = model::LangText(10201);
    ASSERT_FALSE(pttRoot.empty());

    // Before any login the server client's flag is 0: the normal side.
    EXPECT_EQ(SearchAll(), (std::vector<int>{1, 2}));
    EXPECT_NE(TreeRootText(), pttRoot);
    EXPECT_EQ(StateImageCount(), normalImages);
    // Without a login the link is still built, with nothing after userSession=.
    EXPECT_EQ(web()->GetWebInfoManager(1), L"http://web.example:8080/login.html?userSession=&ctype=1");

    // No setter is called between the login and the same questions, so the new answers come from
    // the client's own state.
    LogIn(1);
    ASSERT_EQ(HUBWIRE_IsDispatch(), 1);
    EXPECT_EQ(SearchAll(), (std::vector<int>{50})) << "the push-to-talk store";
    EXPECT_EQ(TreeRootText(), pttRoot) << "the push-to-talk tree";
    EXPECT_EQ(StateImageCount(), dispatchImages.GetImageCount()) << "the push-to-talk images";
    EXPECT_EQ(web()->GetWebInfoManager(1), L"http://web.example:8080/login.html?userSession=S-disp-7f3a&ctype=1")
        << "the server client's session";
}

// The flag is 1 here as well; only the work mode differs from the test before.
TEST_F(DispatchLoginTest, DispatchOnAServerOfVehiclesAndPersonsKeepsTheNormalSide) {
    LogIn(1, fleettest::DispatchLogin::kVehiclesAndPeople);
    EXPECT_EQ(SearchAll(), (std::vector<int>{1, 2})) << "dispatch alone is not enough";
    EXPECT_NE(TreeRootText(), model::LangText(10201));
}

// This is the opposite half: a people-only server, but the flag is 0.
TEST_F(DispatchLoginTest, LoginWithoutTheFlagKeepsTheNormalSide) {
    LogIn(0);
    ASSERT_EQ(HUBWIRE_IsDispatch(), 0);
    EXPECT_EQ(SearchAll(), (std::vector<int>{1, 2}));
    EXPECT_NE(TreeRootText(), model::LangText(10201));
    EXPECT_EQ(web()->GetWebInfoManager(1), L"http://web.example:8080/login.html?userSession=S-disp-7f3a&ctype=1")
        << "the session does not depend on the flag";
}
