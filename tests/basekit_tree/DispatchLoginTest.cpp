// basekit reads the dispatch flag and the session from the server client itself:
// a real login through libhubwire.so against the platform simulator, and nothing
// installed in between. The people-only question is the foundation's own
// (CSvrVer, given the login reply's work mode as a host gives it).
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "TreeFixture.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/switches/SvrVer.h"
#include "basekit/model/WebUrl.h"
#include "hubwire/client/HubwireApi.h"
#include "sim/platform/PlatformServer.h"

using namespace treetest;

namespace {

constexpr int kPeopleOnlyMode = 1001;
constexpr char kSession[] = "S-disp-7f3a";

void OnLoginMessage(int message, void* user) {
    auto* box = static_cast<std::pair<std::mutex, std::vector<int>>*>(user);
    std::lock_guard<std::mutex> l(box->first);
    box->second.push_back(message);
}

CWebUrl* web() { return CWebUrl::GetInstance(); }

std::vector<int> SearchAll() {
    CVehicleBase** out = nullptr;
    int count = 0;
    Registry()->SearchDevice(L"", &out, count);
    return regtest::IdsOf(out, count);
}

}  // namespace

class DispatchLoginTest : public TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        // The foundation's people-only reading, as the library installs it.
        model::EnvSource source;
        source.langText = &regtest::FoundationText;
        source.isOnlySupportSvrPeople = &::IsOnlySupportSvrPeople;
        model::SetEnvSource(source);
        ASSERT_EQ(model::GetRegistrySource().isDispatch, nullptr) << "no stand-in for the server client";
        CWebUrl::SetSessionSource(nullptr);
        ASSERT_TRUE(sim.Start());
        HUBWIRE_Initialize(0);
        HUBWIRE_RegLoginMsg(&messages, &OnLoginMessage);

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
        CMgrAppInfo::GetInstance()->SetLoginInfo(L"127.0.0.1", sim.Port(), L"co", L"user", L"", L"127.0.0.1");
        savedApp = CMgrAppInfo::GetInstance()->GetAppInfo();
        _tagGPSAppInfo info = savedApp;
        info.nWebPort = 8080;
        info.cWebHttps = 0;
        std::strcpy(info.szWebHost, "web.example");
        CMgrAppInfo::GetInstance()->SetAppInfo(info);
    }
    void TearDown() override {
        HUBWIRE_RegLoginMsg(nullptr, nullptr);
        HUBWIRE_UnInitialize();
        sim.Stop();
        CMgrAppInfo::GetInstance()->SetAppInfo(savedApp);
        CMgrAppInfo::GetInstance()->SetLoginInfo(L"", 0, L"", L"", L"", L"");
        CSvrVer::GetInstance()->SetSvrMode(0);
        CSvrVer::GetInstance()->SetSvrVer(0);
        TreeTest::TearDown();
    }

    void LogIn(uint32_t dispatch) {
        fleetsim::LoginScript script;
        script.session = kSession;
        script.workMode = kPeopleOnlyMode;
        script.dispatch = dispatch;
        sim.SetLogin(script);
        ASSERT_EQ(HUBWIRE_LoginDirSvr("127.0.0.1", sim.Port(), "co", "user", "Dl-pass-4kq", 0), 0);
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard<std::mutex> l(messages.first);
                if (!messages.second.empty()) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard<std::mutex> l(messages.first);
        ASSERT_EQ(messages.second, std::vector<int>{0}) << "logged in";
        CSvrVer::GetInstance()->SetSvrMode(HUBWIRE_GetSvrWorkMode());
    }

    // Mode 0 tree root (the push-to-talk tree names its own) and the mode 1 image count.
    std::wstring TreeRootText() {
        _tagFillTreeParamEx_S p = Param(L"");
        FillCtrlVehicleInfo(&p);
        return tree->GetItemText(tree->GetRootItem());
    }
    static int StateImageCount() {
        platform::ui::ImageList list;
        CMgrDevImg::GetInstance()->InitDevStateImgList(list, 1);
        return list.GetImageCount();
    }

    fleetsim::PlatformServer sim;
    std::pair<std::mutex, std::vector<int>> messages;
    _tagGPSAppInfo savedApp{};
};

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
    EXPECT_EQ(web()->GetWebInfoManager(1), L"http://web.example:8080/login.html?userSession=&ctype=1");

    LogIn(1);
    ASSERT_EQ(HUBWIRE_IsDispatch(), 1);
    EXPECT_EQ(SearchAll(), (std::vector<int>{50})) << "the push-to-talk store";
    EXPECT_EQ(TreeRootText(), pttRoot) << "the push-to-talk tree";
    EXPECT_EQ(StateImageCount(), dispatchImages.GetImageCount()) << "the push-to-talk images";
    EXPECT_EQ(web()->GetWebInfoManager(1), L"http://web.example:8080/login.html?userSession=S-disp-7f3a&ctype=1")
        << "the server client's session";
}

TEST_F(DispatchLoginTest, LoginWithoutTheFlagKeepsTheNormalSide) {
    LogIn(0);
    ASSERT_EQ(HUBWIRE_IsDispatch(), 0);
    EXPECT_EQ(SearchAll(), (std::vector<int>{1, 2}));
    EXPECT_NE(TreeRootText(), model::LangText(10201));
    EXPECT_EQ(web()->GetWebInfoManager(1), L"http://web.example:8080/login.html?userSession=S-disp-7f3a&ctype=1")
        << "the session does not depend on the flag";
}
