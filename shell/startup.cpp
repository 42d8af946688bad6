/*
 * Brings the program up on one store file, or passes a request to the copy already running on it.
 * Both entry points load the same window class and title, set the same instance scope and look for
 * a running window first. StartUp gives way to such a window; otherwise it opens the store, makes
 * the main window, creates the tables and enters the message loop, whose result becomes the exit
 * code. The state behind App() carries the resources and the open store between these steps, so
 * the store must be in place before CreateTables is called on it.
 */
#include "shell/startup.h"

#include "shell/app_state.h"
#include "shell/main_window.h"
#include "resources/resource.h"
#include "resources/resources.h"
#include "shell/store_messages.h"

#include <csignal>

#include <filesystem>
#include <iostream>

namespace {

constexpr int kMenuBarHeight = 26;
constexpr int kRoomForNames = 100;

// The store, held with its lock for the whole run. A refusal reaches a user
// who started the program from the desktop as well as one at a terminal.
bool OpenStore(const std::string& storePath, bool acceptSharedFolder, std::uint32_t storeFormat)
{
    AppState& app = App();
    vantorel::StoreOpenOptions options;
    options.accept_shared_folder = acceptSharedFolder;
    options.format = storeFormat;
    // Set before the open, since an upgrade of the format reports its progress from within that
    // call.
    options.progress = UpgradeProgressWindow(storePath);
    auto opened = vantorel::OpenProgramStore(storePath, options);
    if (!opened) {
        std::cerr << "vantorel: " << opened.message() << '\n';
        ReportStoreFailure(nullptr, u"Vantorel cannot open its store.", opened.status());
        return false;
    }
    app.records = std::make_unique<vantorel::RecordStore>(std::move(*opened));
    // Registered before the window and the tables exist, so damage met while they are made is
    // reported too.
    app.records->objects().OnDamagedRecord(ReportDamagedRecordsOnce);
    return true;
}

// Copies of the program on the same store file see each other; the bytes of
// its absolute path are widened one to one, which keeps distinct paths apart.
std::u16string ScopeOf(const std::string& storePath)
{
    std::error_code error;
    // For an existing file, "a.db" and "./a.db" give one path and so one scope. When the path
    // cannot be resolved, the spelling as given has to serve.
    std::string path = std::filesystem::weakly_canonical(storePath, error).string();
    if (error)
        path = storePath;
    return std::u16string(path.begin(), path.end());
}

// Makes room for the menu bar below the main window.
void FitAboveMenuBar(HWND window)
{
    RECT rect;
    GetWindowRect(window, &rect);
    if (App().commandBar)
        MoveWindow(window, rect.left, rect.top, rect.right, rect.bottom - kMenuBarHeight, false);
}

}  // namespace

std::optional<long long> HandToRunningCopy(const std::string& storePath, std::uintptr_t request)
{
    AppState& app = App();
    app.instance = &VantorelResources();
    const std::u16string className = LoadStringW(app.instance, IDS_CLASS, kRoomForNames);
    const std::u16string title = LoadStringW(app.instance, IDS_TITLE, kRoomForNames);
    // Scope, class and title must match what StartUp uses, or a copy running on this store is not
    // found.
    SetInstanceScope(ScopeOf(storePath));
    HWND running = FindWindowW(className, title);
    if (!running)
        return std::nullopt;
    // The request travels in dwData alone, so there is no buffer to keep alive or to size.
    const COPYDATASTRUCT data{request, 0, nullptr};
    return static_cast<long long>(SendMessageW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
}

void IgnoreFileSizeLimitSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

int StartUp(const std::string& storePath, bool acceptSharedFolder, std::uint32_t storeFormat)
{
    IgnoreFileSizeLimitSignal();
    AppState& app = App();
    INITCOMMONCONTROLSEX controls;
    controls.dwICC = ICC_DATE_CLASSES;
    InitCommonControlsEx(&controls);

    app.instance = &VantorelResources();
    const std::u16string className = LoadStringW(app.instance, IDS_CLASS, kRoomForNames);
    const std::u16string title = LoadStringW(app.instance, IDS_TITLE, kRoomForNames);
    SetInstanceScope(ScopeOf(storePath));
    if (HWND running = FindWindowW(className, title)) {
        SetForegroundWindow(running);
        return 0;
    }
    if (!OpenStore(storePath, acceptSharedFolder, storeFormat))
        return 1;

    RegisterMainWindowClass(app.instance, className);
    HWND window = CreateWindowW(className, title, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, app.instance);
    if (!window)
        return 0;
    FitAboveMenuBar(window);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);

    HACCEL accelerators = LoadAcceleratorsW(app.instance, IDR_ACCELERATORS);
    // A failure here is told on standard error and does not stop the start: the window is already
    // up and the loop still runs.
    if (auto created = app.records->CreateTables(); !created)
        std::cerr << "vantorel: " << created.message() << '\n';
    return RunMessageLoop(accelerators);
}
