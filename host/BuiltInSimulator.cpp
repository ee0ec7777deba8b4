/*
 * Runs a set of local servers in this process so that the host can log in to a simulated fleet.
 * Start brings up the platform server first, because the fleet is installed on it, then the
 * optional data and media servers and the geocoder. The feed of records is separate and begins
 * with StartFeed. The servers sit behind pointers that stay null when one is not wanted or did not
 * start, and the queries turn a null into 0, an empty string or false.
 */
#include "host/BuiltInSimulator.h"

#include <cstring>
#include <ctime>

#include "hubwire/client/HubwireApi.h"
#include "sim/fleet/SimFleet.h"
#include "sim/geocode/GeocodeServer.h"
#include "sim/media/LiveMediaSim.h"
#include "sim/media/PlaybackMediaSim.h"
#include "sim/media/TalkSnapPeer.h"
#include "sim/platform/DataServer.h"
#include "sim/platform/PlatformServer.h"
#include "sim/platform/Recordings.h"

namespace fleethost {

namespace {

// Records already sent that the simulator keeps per subscription for a
// resume: far more than the socket buffers between it and the host hold.
constexpr size_t kSimSentHeld = 200000;

}  // namespace

// The fleet is given a reference to the platform server, so it is declared after it: members are
// destroyed in reverse order, and the fleet goes first.
struct BuiltInSimulator::Servers {
    std::unique_ptr<fleetsim::PlatformServer> platform;
    std::unique_ptr<fleetsim::SimFleet> fleet;
    std::unique_ptr<fleetsim::GeocodeServer> geocoder;
    // The data server and the playback media server of the record commands.
    std::unique_ptr<fleetsim::DataServer> data;
    std::unique_ptr<sim::PlaybackMediaSim> playback;
    std::unique_ptr<sim::TalkSnapPeer> mediaPeer;
    std::unique_ptr<sim::LiveMediaSim> paneMedia, liveMedia;

    std::unique_ptr<sim::LiveMediaSim>& Media(Stream s) { return s == Stream::Panes ? paneMedia : liveMedia; }

    // Needs the platform server to exist already. The fleet receives the digest of the password,
    // not its text, and sends nothing from here on the host's request until StartFeed.
    void StartFleet(const SimulatorSetup& setup) {
        fleetsim::FleetOptions fo;
        fo.vehicles = setup.vehicles;
        fo.periodMs = setup.periodMs;
        fo.alarmEverySteps = setup.alarmEverySteps;
        fo.company = setup.company;
        fo.user = setup.user;
        fo.hostile = setup.hostile;
        char digest[64] = {};
        HUBWIRE_Md5Encrypt(setup.password.c_str(), digest, sizeof(digest));
        fo.passwordDigest = digest;
        std::memset(digest, 0, sizeof(digest));
        fleet = std::make_unique<fleetsim::SimFleet>(*platform, fo);
        fleet->Install();
    }

    // The data server attached to the directory server, with recordings for
    // every simulated device on each of the last seven days, and the media
    // server that plays them back.
    bool StartData() {
        // Runs after StartFleet, since the recordings are generated from the fleet's vehicle list.
        data = std::make_unique<fleetsim::DataServer>("127.0.0.1");
        if (!data->Start()) return false;
        data->Log().SetEnabled(false);
        data->Attach(*platform, 7);
        // One store is shared by the data server, the directory search and the playback server, so
        // a recording found by a search is the one downloaded or played.
        auto store = std::make_shared<fleetsim::RecordStore>();
        const std::time_t now = std::time(nullptr);
        // Each vehicle and day takes the next seed: 50 vehicles over 7 days use 1 to 350.
        uint64_t seed = 1;
        for (const fleetsim::FleetVehicle& v : fleet->Vehicles())
            for (int back = 6; back >= 0; --back) {
                // Goes from six days ago up to today, so today's recordings are generated last for
                // each vehicle.
                std::time_t t = now - std::time_t(back) * 86400;
                std::tm day{};
                localtime_r(&t, &day);
                // struct tm counts years from 1900 and months from 0, hence the two additions.
                store->Generate(v.devIdno, day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, 4, 200000, seed++);
            }
        data->ServeRecordings(store);
        fleetsim::InstallDirSearch(*platform, store);
        playback = std::make_unique<sim::PlaybackMediaSim>(store);
        if (!playback->Start()) playback.reset();  // no libx264: searches and downloads still work
        return true;
    }
};

// The struct exists from construction on, so the queries can be called before Start and find null
// pointers in it.
BuiltInSimulator::BuiltInSimulator() : m_servers(std::make_unique<Servers>()) {}
BuiltInSimulator::~BuiltInSimulator() { Stop(); }

// A false return leaves the servers already started running; Stop or the destructor ends them. The
// error pointer is written without a test and must not be null.
bool BuiltInSimulator::Start(const SimulatorSetup& setup, std::string* error) {
    Servers& s = *m_servers;
    s.platform = std::make_unique<fleetsim::PlatformServer>("127.0.0.1");
    // Port 0 lets the system pick a free port, which Port() then reports.
    if (!s.platform->Start(0)) {
        *error = "cannot start the built-in simulator on 127.0.0.1";
        return false;
    }
    s.platform->Log().SetEnabled(false);
    // A resume asks only for what was in flight when a link dropped; the
    // records not yet written stay held by the backlog's own bounds. Without
    // this a 100,000-vehicle fleet would keep its last million records.
    s.platform->SetSubscriptionSentHeld(kSimSentHeld);
    s.StartFleet(setup);
    if (setup.dataServer && !s.StartData()) {
        *error = "cannot start the simulator's data server";
        return false;
    }
    if (setup.mediaPeer) {
        s.mediaPeer = std::make_unique<sim::TalkSnapPeer>();
        if (!s.mediaPeer->Start()) {
            *error = "cannot start the simulator's media server";
            return false;
        }
    }
    s.geocoder = std::make_unique<fleetsim::GeocodeServer>();
    // The geocoder is optional: a failed start leaves its URL empty and Start still succeeds.
    if (!s.geocoder->Start(0)) s.geocoder.reset();
    return true;
}

// The null tests let this run after a Start that failed halfway, or with no Start at all. The
// fleet is stopped and destroyed before the platform server it refers to is stopped.
void BuiltInSimulator::Stop() {
    Servers& s = *m_servers;
    if (s.fleet) s.fleet->Stop();
    s.fleet.reset();
    if (s.platform) s.platform->Stop();
    if (s.geocoder) s.geocoder->Stop();
    if (s.playback) s.playback->Stop();
    s.playback.reset();
    if (s.data) s.data->Stop();
    s.data.reset();
    s.mediaPeer.reset();
    StopMedia(Stream::Panes);
    StopMedia(Stream::Live);
}

std::string BuiltInSimulator::Address() const { return "127.0.0.1"; }
int BuiltInSimulator::Port() const { return m_servers->platform ? m_servers->platform->Port() : 0; }
std::string BuiltInSimulator::GeocoderUrl() const {
    return m_servers->geocoder ? m_servers->geocoder->Url() : std::string();
}

void BuiltInSimulator::RedirectGeocoderAway() {
    if (m_servers->geocoder) m_servers->geocoder->SetMode(fleetsim::GeocodeServer::Mode::kRedirectAway);
}

void BuiltInSimulator::StartFeed() {
    if (m_servers->fleet) m_servers->fleet->Start();
}
void BuiltInSimulator::StopFeed() {
    if (m_servers->fleet) m_servers->fleet->Stop();
}

// Stop destroys the fleet, and the counters read zero afterwards, so they have to be taken before
// it.
SimulatorCounters BuiltInSimulator::Counters() const {
    SimulatorCounters out;
    if (!m_servers->fleet) return out;
    const fleetsim::FleetCounters c = m_servers->fleet->Counters();
    out.records = c.records;
    out.hostileRecords = c.hostileRecords;
    out.alarms = c.alarms;
    out.hostileActions = c.hostileActions;
    out.feedCpuSeconds = m_servers->fleet->FeedCpuSeconds();
    return out;
}

// Without a match the output string is left as it was. The text is compared exactly with both the
// plate and the device number.
bool BuiltInSimulator::FindVehicle(const std::string& vehicle, std::string* devIdno) const {
    if (!m_servers->fleet) return false;
    bool found = false;
    for (const auto& v : m_servers->fleet->Vehicles())
        if (v.plate == vehicle || v.devIdno == vehicle) {
            *devIdno = v.devIdno;
            found = true;
        }
    return found;
}

uint16_t BuiltInSimulator::StartMedia(Stream stream, double seconds) {
    std::unique_ptr<sim::LiveMediaSim>& media = m_servers->Media(stream);
    // Assigning the new server destroys an earlier one of the same stream before the new one
    // starts.
    media = std::make_unique<sim::LiveMediaSim>();
    if (media->Start(seconds)) return media->DirPort();
    media.reset();
    return 0;
}
void BuiltInSimulator::StopMedia(Stream stream) {
    // The stopped server object is kept until the next StartMedia or the destructor.
    if (std::unique_ptr<sim::LiveMediaSim>& media = m_servers->Media(stream)) media->Stop();
}

uint16_t BuiltInSimulator::MediaPeerPort() const {
    return m_servers->mediaPeer ? m_servers->mediaPeer->DirPort() : 0;
}
uint16_t BuiltInSimulator::PlaybackPort() const {
    return m_servers->playback ? m_servers->playback->DirPort() : 0;
}

void BuiltInSimulator::SetServedHook(ServedHook hook) { m_onServed = std::move(hook); }
// The recording is looked up by device and file name, and the hook runs on the caller's thread
// before this returns.
void BuiltInSimulator::Played(const _tagGPSFile& file, const std::string& device) {
    if (m_onServed && m_servers->playback) m_onServed(file, m_servers->playback->Recording(device, file.szFile));
}

}  // namespace fleethost
