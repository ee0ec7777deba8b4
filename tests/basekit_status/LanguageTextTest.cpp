// The formatter keeps the language texts per thread: after a change of language
// (a new file, the table released) every thread's next record shows the new
// texts, also on a thread that formatted before.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "StatusFixture.h"
#include "basekit/foundation/text/Language.h"

namespace statustest {
namespace {

// A language file of its own with the two ACC texts.
struct AccLanguage {
    AccLanguage(const char* on, const char* off) {
        char pattern[] = "/tmp/basekit_status_acc.XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        folder = pattern;
        file = folder + "/lang";
        std::ofstream(file, std::ios::binary) << "[STRING]\n62006=" << on << "\n62007=" << off << "\n";
    }
    ~AccLanguage() {
        std::remove(file.c_str());
        rmdir(folder.c_str());
    }
    std::wstring Path() const { return std::wstring(file.begin(), file.end()); }
    std::string folder, file;
};

// A thread that keeps its text table between the records it formats.
class Worker {
public:
    explicit Worker(CDevBase* dev, const _tagGPSVehicleGps& g) : m_dev(dev), m_gps(g), m_thread([this] { Run(); }) {}
    ~Worker() {
        Ask(true);
        m_thread.join();
    }
    std::string Status() {
        Ask(false);
        std::unique_lock<std::mutex> lock(m_lock);
        m_cv.wait(lock, [this] { return !m_asked; });
        return m_status;
    }

private:
    void Ask(bool stop) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_asked = true;
        m_stop = stop;
        m_cv.notify_all();
    }
    void Run() {
        for (;;) {
            std::unique_lock<std::mutex> lock(m_lock);
            m_cv.wait(lock, [this] { return m_asked; });
            if (m_stop) return;
            std::wstring s, a, e;
            CGPSStatusParse(m_gps).FormatStatus2String(m_dev, s, a, e, 0, 0);
            m_status = Narrow(s);
            m_asked = false;
            m_cv.notify_all();
        }
    }
    CDevBase* m_dev;
    _tagGPSVehicleGps m_gps;
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_asked = false, m_stop = false;
    std::string m_status;
    std::thread m_thread;
};

class LanguageTextTest : public StatusTest {
protected:
    static _tagGPSVehicleGps AccOn() {
        _tagGPSVehicleGps g = Zero();
        g.Status1 = 0x0303;  // valid position, ACC on, disk state 3 (no disk item)
        return g;
    }
    static std::string StatusOf(CDevBase* dev) { return Narrow(Format(AccOn(), dev).status); }
};

TEST_F(LanguageTextTest, EveryThreadFollowsTheLanguageTable) {
    CDevBase* dev = OneDevice(1);
    const AccLanguage english("ACC on", "ACC off"), german("Zündung an", "Zündung aus");
    ASSERT_TRUE(CLanguage::GetInstance()->LoadLangFile(english.Path()));
    Worker worker(dev, AccOn());
    EXPECT_EQ(StatusOf(dev).substr(0, 6), "ACC on");
    EXPECT_EQ(worker.Status().substr(0, 6), "ACC on");
    const std::wstring& kept = model::LangTextRef(62006);

    ASSERT_TRUE(CLanguage::GetInstance()->LoadLangFile(german.Path()));
    EXPECT_EQ(StatusOf(dev).substr(0, 11), "Zündung an");
    EXPECT_EQ(worker.Status().substr(0, 11), "Zündung an");
    EXPECT_EQ(kept, L"Zündung an");  // a kept reference shows the current text

    // A new table (the library released and made again) starts without a file.
    CLanguage::ReleaseInstance();
    EXPECT_EQ(StatusOf(dev).find("Z"), std::string::npos);
    ASSERT_TRUE(CLanguage::GetInstance()->LoadLangFile(english.Path()));
    EXPECT_EQ(worker.Status().substr(0, 6), "ACC on");
    CLanguage::GetInstance()->LoadLangFile(modeltest::ModelLanguageFile());
}

}  // namespace
}  // namespace statustest
