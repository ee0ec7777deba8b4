#include "host/gui/CommandWindows.h"

#include <dlfcn.h>

#include <algorithm>

#include <QCloseEvent>
#include <QResizeEvent>
#include <QWidget>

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

// The host's container of one command window: a top-level window that fits
// the plug-in window into itself and closes it with itself.
class CommandContainer : public QWidget {
public:
    CommandContainer(CommandWindows& owner, QWidget* parent) : QWidget(parent, Qt::Window), m_owner(owner) {
        setAttribute(Qt::WA_DeleteOnClose);
    }
    ~CommandContainer() override { DestroyPluginWindow(); }
    void SetPluginWindow(void* window) { m_window = window; }
    void* PluginWindow() const { return m_window; }
    void DestroyPluginWindow() {
        if (!m_window) return;
        void* w = m_window;
        m_window = nullptr;
        m_owner.m_exports->destroy(w);
        m_owner.Forget(this);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (m_window) m_owner.m_exports->move(m_window);
    }
    void closeEvent(QCloseEvent* event) override {
        DestroyPluginWindow();
        QWidget::closeEvent(event);
    }
    bool event(QEvent* event) override {
        // The plug-in window asks its container to close.
        if (auto* m = platform::ui::IsWindowMessage(event)) {
            if (m->Msg() == platform::ui::WM_CLOSE_MSG) close();
            return true;
        }
        return QWidget::event(event);
    }

private:
    CommandWindows& m_owner;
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

QWidget* CommandWindows::Open(int kind, const std::vector<int>& vehicleIds, QWidget* owner) {
    if (!m_available) return nullptr;
    auto* container = new CommandContainer(*this, owner);
    container->setWindowTitle("Terminal command");
    container->resize(m_exports->width(&kind), m_exports->height(&kind));
    void* window = nullptr;
    if (m_exports->create(container, &window, kind) != 0 || !window) {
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
