#include "host/gui/CommandWindows.h"

#include <dlfcn.h>

#include <algorithm>

#include <QCloseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include "basekit/model/VehicleBaseMgr.h"
#include "host/gui/WindowTexts.h"
#include "platform/core/Codec.h"
#include "platform/ui/Message.h"

namespace fleethost {

namespace {
// Host messages of CP808_Msg and window messages of DLL_WindowMsg.
constexpr int kSetHostCallback = 0x3411;
constexpr int kShowWindow = 0x3414;
constexpr int kSetCallNameCallback = 0x3416;
constexpr unsigned kPresetVehicle = 6;
}  // namespace

struct CommandWindows::Exports {
    int (*setLangPath)(const wchar_t*) = nullptr;
    int (*msg)(int, uintptr_t, intptr_t) = nullptr;
    int (*width)(const int*) = nullptr;
    int (*height)(const int*) = nullptr;
    int (*create)(void*, void**, int) = nullptr;
    int (*move)(void*) = nullptr;
    int (*windowMsg)(void*, unsigned, uintptr_t, intptr_t) = nullptr;
    int (*destroy)(void*) = nullptr;
    int (*callName)(const char*) = nullptr;
};

// The host's container of one command window: a top-level window that holds
// the plug-in window in a scroll area and closes it with itself. The plug-in
// window's parent is the content widget, which the plug-in sizes (the kind's
// size, or larger for content that needs more); the container is no larger
// than its screen allows, and what does not fit scrolls.
class CommandContainer : public QWidget {
public:
    CommandContainer(CommandWindows& owner, QWidget* parent)
        : QWidget(parent, Qt::Window), m_owner(owner), m_scroll(new QScrollArea(this)), m_content(new Content(*this)) {
        setAttribute(Qt::WA_DeleteOnClose);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_scroll);
    }
    ~CommandContainer() override { DestroyPluginWindow(); }
    // The widget the plug-in window is made in.
    QWidget* ContentWidget() const { return m_content; }
    // After the plug-in made its window: the content keeps the size it was
    // given as its least, and the container opens at that size where the
    // screen has room for it.
    void SetPluginWindow(void* window) {
        m_window = window;
        m_content->setMinimumSize(m_content->size());
        const QSize want = m_content->size();
        m_scroll->setWidget(m_content);
        resize(want);
    }
    void* PluginWindow() const { return m_window; }
    void DestroyPluginWindow() {
        if (!m_window) return;
        void* w = m_window;
        m_window = nullptr;
        m_owner.m_exports->destroy(w);
        m_owner.Forget(this);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // Where the screen is too low (or too narrow) for the content, the
        // window takes the scroll bar's room besides, so that only one bar shows.
        const QRect room = screen() ? screen()->availableGeometry() : QRect();
        QSize want = m_content->minimumSize();
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
        if (want.height() > room.height()) want.rwidth() += bar;
        if (want.width() > room.width()) want.rheight() += bar;
        resize(want);
        FitOnScreen(this);
    }
    void closeEvent(QCloseEvent* event) override {
        DestroyPluginWindow();
        QWidget::closeEvent(event);
    }

private:
    // The plug-in window's parent: fits the plug-in window to itself after every
    // resize and passes the plug-in's close request on.
    class Content : public QWidget {
    public:
        explicit Content(CommandContainer& container) : QWidget(&container), m_container(container) {}

    protected:
        void resizeEvent(QResizeEvent* event) override {
            QWidget::resizeEvent(event);
            if (m_container.m_window) m_container.m_owner.m_exports->move(m_container.m_window);
        }
        bool event(QEvent* event) override {
            if (auto* m = platform::ui::IsWindowMessage(event)) {
                if (m->Msg() == platform::ui::WM_CLOSE_MSG) m_container.close();
                return true;
            }
            return QWidget::event(event);
        }

    private:
        CommandContainer& m_container;
    };

    CommandWindows& m_owner;
    QScrollArea* m_scroll;
    Content* m_content;
    void* m_window = nullptr;
};

const std::vector<CommandWindows::Kind>& CommandWindows::MenuKinds() {
    static const std::vector<Kind> kinds = {
        {12, "Text message..."},       {17, "Call back..."},        {22, "Position tracking..."},
        {14, "Question..."},           {16, "Information service..."}, {18, "Phone book..."},
        {13, "Event setting..."},      {15, "Information menu..."},
        // The area and route commands pick from the user's map marks and lines.
        {0, "Circle area..."},         {1, "Rectangle area..."},    {2, "Polygon area..."},
        {3, "Route..."},
    };
    return kinds;
}

CommandWindows::~CommandWindows() { Unload(); }

bool CommandWindows::Load(const std::wstring& appFolder) {
    if (m_library) return m_available;
    const std::string path = platform::WideToUtf8(appFolder) + "libtermdesk.so";
    m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) {
        const char* e = dlerror();
        m_missing = "the terminal-command plug-in cannot be loaded: " + std::string(e ? e : path);
        return false;
    }
    m_exports = new Exports;
    auto resolve = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(m_library, name));
        if (!fn) m_missing += (m_missing.empty() ? "" : ", ") + std::string(name);
    };
    resolve(m_exports->setLangPath, "Dll_SetLangPath");
    resolve(m_exports->msg, "CP808_Msg");
    resolve(m_exports->width, "Dll_GetWindowWidth");
    resolve(m_exports->height, "Dll_GetWindowHeight");
    resolve(m_exports->create, "Dll_CreateWindow");
    resolve(m_exports->move, "Dll_MoveWindow");
    resolve(m_exports->windowMsg, "DLL_WindowMsg");
    resolve(m_exports->destroy, "Dll_DestroyWindow");
    resolve(m_exports->callName, "DLL808_CallName");
    if (!m_missing.empty()) {
        m_missing = "the terminal-command plug-in has no window exports (" + m_missing + ")";
        return false;
    }
    m_available = true;
    // The plug-in's own texts, joined into its folder under plugins/ like the alarm plug-ins'.
    const std::wstring lang = appFolder + L"plugins/termdesk/language/english";
    m_exports->setLangPath(lang.c_str());
    m_exports->msg(kSetHostCallback, reinterpret_cast<uintptr_t>(this), reinterpret_cast<intptr_t>(&OnHostState));
    m_exports->msg(kSetCallNameCallback, reinterpret_cast<uintptr_t>(&OnCallName), reinterpret_cast<intptr_t>(this));
    return true;
}

QString CommandWindows::Title(int kind, const std::vector<std::string>& vehicles) {
    QString name = "Terminal command";
    for (const Kind& k : MenuKinds())
        if (k.kind == kind) name = QString::fromUtf8(k.text).remove("...");
    if (vehicles.empty()) return name;
    name += ": " + QString::fromStdString(vehicles.front());
    if (vehicles.size() > 1) name += " and " + CountOf(qint64(vehicles.size()) - 1, "more vehicle", "more vehicles");
    return name;
}

QWidget* CommandWindows::Open(int kind, const std::vector<int>& vehicleIds, QWidget* owner) {
    if (!m_available) return nullptr;
    auto* container = new CommandContainer(*this, owner);
    std::vector<std::string> plates;
    for (int id : vehicleIds) {
        CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVehicleByID(id);
        const char* plate = v.IsValid() ? v.GetVehiIDNO() : nullptr;
        plates.emplace_back(plate && *plate ? plate : std::to_string(id));
    }
    container->setWindowTitle(Title(kind, plates));
    QWidget* content = container->ContentWidget();
    content->resize(m_exports->width(&kind), m_exports->height(&kind));
    void* window = nullptr;
    if (m_exports->create(content, &window, kind) != 0 || !window) {
        delete container;
        return nullptr;
    }
    container->SetPluginWindow(window);
    m_containers.push_back(container);
    m_exports->move(window);
    if (!vehicleIds.empty()) m_exports->windowMsg(window, kPresetVehicle, 0, vehicleIds.front());
    container->show();
    m_exports->msg(kShowWindow, reinterpret_cast<uintptr_t>(window), 0);
    return container;
}

int CommandWindows::CallName(const std::vector<std::string>& devIdnos) {
    if (!m_available) return 0;
    int queued = 0;
    for (const std::string& d : devIdnos) queued += m_exports->callName(d.c_str()) == 0 ? 1 : 0;
    return queued;
}

void* CommandWindows::WindowOf(const QWidget* container) const {
    for (CommandContainer* c : m_containers)
        if (c == container) return c->PluginWindow();
    return nullptr;
}

void CommandWindows::Forget(CommandContainer* container) {
    m_containers.erase(std::remove(m_containers.begin(), m_containers.end(), container), m_containers.end());
}

void CommandWindows::DestroyAll() {
    // Each container destroys its plug-in window and leaves the list.
    while (!m_containers.empty()) {
        CommandContainer* c = m_containers.back();
        c->DestroyPluginWindow();
        delete c;
    }
}

void CommandWindows::Unload() {
    DestroyAll();
    // The plug-in stays loaded: its roll-call window lives until the process ends.
    delete m_exports;
    m_exports = nullptr;
    m_available = false;
}

void CommandWindows::OnHostState(void* user, int* state) {
    if (state) static_cast<CommandWindows*>(user)->m_hostState = *state;
}

void CommandWindows::OnCallName(int result, const void*, void* user) {
    if (!user) return;
    auto* self = static_cast<CommandWindows*>(user);
    self->m_rollCallAnswers++;
    self->m_lastRollCallResult = result;
}

}  // namespace fleethost
