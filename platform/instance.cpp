// One copy of the program per scope: each main window listens on a local
// socket in the user's private runtime folder, named for the scope, class
// and title, and a second copy that finds it asks it to come to the front.
// Nothing here is trusted that another user could have made: a folder or a
// socket that is not the user's alone is not used, and whatever else sits at
// the socket's name is left as it is.
#include "platform/internal.h"
#include "platform/runtime_folder.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>
#include <memory>

namespace {

constexpr int kConnectMs = 1000;
// How long a copy waits for the other's answer to WM_COPYDATA.
constexpr int kAnswerMs = 5000;
const QByteArray kRaise = "raise\n";
// "copydata DWDATA HEX\n", answered by the result and a newline.
const QByteArray kCopyData = "copydata ";
// A request longer than this is no request of ours: the line is dropped.
constexpr qsizetype kMostRequestBytes = 64 * 1024;

std::u16string& Scope()
{
    static std::u16string scope;
    return scope;
}

// The socket's name within its folder: "vantorel-" and 32 hex digits.
constexpr qsizetype kNameLength = 9 + 32;

// A folder the user alone can change: theirs, and no one else may write.
bool OwnFolder(const QByteArray& folder, mode_t others)
{
    struct stat info {};
    return ::stat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & others) == 0;
}

// Whether a socket's path fits the system's socket address.
bool Fits(const QByteArray& folder)
{
    return folder.size() + 1 + kNameLength < static_cast<qsizetype>(sizeof(sockaddr_un::sun_path));
}

// $XDG_RUNTIME_DIR when it is the user's alone and short enough to hold a
// socket, else a folder of our own under /tmp that only we can enter; empty
// when no such folder can be had.
QString PrivateFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && OwnFolder(runtime, S_IWGRP | S_IWOTH) && Fits(runtime))
        return QString::fromLocal8Bit(runtime);
    const QByteArray folder = "/tmp/vantorel-" + QByteArray::number(static_cast<qulonglong>(getuid()));
    ::mkdir(folder.constData(), 0700);
    struct stat info {};
    if (::lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0)
        return {};
    return QString::fromLocal8Bit(folder);
}

}  // namespace

void ProvideRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QString folder = PrivateFolder();
    if (!folder.isEmpty())
        qputenv("XDG_RUNTIME_DIR", folder.toLocal8Bit());
}

namespace {

enum class AtName { Nothing, OwnSocket, Other };

// What sits at the socket's name: nothing, a socket of the user's, or
// something else, which is never connected to, replaced or removed.
AtName WhatIsAt(const QString& name)
{
    struct stat info {};
    if (::lstat(name.toLocal8Bit().constData(), &info) != 0)
        return AtName::Nothing;
    return S_ISSOCK(info.st_mode) && info.st_uid == getuid() ? AtName::OwnSocket : AtName::Other;
}

}  // namespace

QString InstanceServerName(std::u16string_view className, std::u16string_view title)
{
    const QString folder = PrivateFolder();
    if (folder.isEmpty())
        return {};
    std::u16string key = Scope();
    key += u'\0';
    key += className;
    key += u'\0';
    key += title;
    const QByteArray bytes(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size() * 2));
    const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32);
    return folder + QStringLiteral("/vantorel-") + QString::fromLatin1(hash);
}

namespace {

struct RemoteWindow : Window {
    RemoteWindow() : Window(WindowKind::Remote) {}
    QString server;
};

std::map<HWND, std::unique_ptr<QLocalServer>>& Servers()
{
    static std::map<HWND, std::unique_ptr<QLocalServer>> servers;
    return servers;
}

std::vector<std::unique_ptr<RemoteWindow>>& Remotes()
{
    static std::vector<std::unique_ptr<RemoteWindow>> remotes;
    return remotes;
}

bool Reachable(const QString& name)
{
    if (WhatIsAt(name) != AtName::OwnSocket)
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    const bool connected = socket.waitForConnected(kConnectMs);
    socket.abort();
    return connected;
}

// One request line of another copy: raise the device screen, or hand
// `window` data as WM_COPYDATA and send back its answer.
void Answer(QLocalSocket* socket, HWND window, const QByteArray& line)
{
    if (line == kRaise.trimmed()) {
        RaiseDevice();
    } else if (line.startsWith(kCopyData)) {
        const QList<QByteArray> parts = line.mid(kCopyData.size()).split(' ');
        bool number = false;
        const std::uintptr_t kind = parts.value(0).toULongLong(&number);
        const QByteArray data = QByteArray::fromHex(parts.value(1));
        LRESULT answer = 0;
        if (number && parts.size() <= 2) {
            const COPYDATASTRUCT copy{kind, static_cast<DWORD>(data.size()), data.constData()};
            answer = SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
        }
        socket->write(QByteArray::number(static_cast<qlonglong>(answer)) + '\n');
        socket->flush();
    }
    socket->disconnectFromServer();
}

void Serve(QLocalServer* server, HWND window)
{
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        auto received = std::make_shared<QByteArray>();
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, window, received] {
            *received += socket->readAll();
            const qsizetype end = received->indexOf('\n');
            if (end < 0 && received->size() <= kMostRequestBytes)
                return;  // the rest is on its way
            Answer(socket, window, end < 0 ? QByteArray() : received->left(end));
        });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

}  // namespace

void SetInstanceScope(std::u16string_view scope)
{
    Scope() = scope;
}

void ListenAsInstance(HWND window, std::u16string_view className, std::u16string_view title)
{
    const QString name = InstanceServerName(className, title);
    if (name.isEmpty())
        return;
    if (WhatIsAt(name) == AtName::Other)
        return;
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        // A socket left by a copy that crashed answers nobody: take it over.
        if (WhatIsAt(name) != AtName::OwnSocket || Reachable(name))
            return;
        QLocalServer::removeServer(name);
        if (!server->listen(name))
            return;
    }
    QLocalServer* raw = server.get();
    QObject::connect(raw, &QLocalServer::newConnection, raw, [raw, window] { Serve(raw, window); });
    Servers()[window] = std::move(server);
}

void StopListening(HWND window)
{
    Servers().erase(window);
}

HWND FindRemoteWindow(std::u16string_view className, std::u16string_view title)
{
    const QString name = InstanceServerName(className, title);
    if (name.isEmpty() || !Reachable(name))
        return nullptr;
    for (const auto& remote : Remotes()) {
        if (remote->server == name)
            return remote.get();
    }
    auto remote = std::make_unique<RemoteWindow>();
    remote->server = name;
    Register(remote.get());
    Remotes().push_back(std::move(remote));
    return Remotes().back().get();
}

bool RaiseRemoteWindow(HWND window)
{
    auto* remote = static_cast<RemoteWindow*>(window);
    if (WhatIsAt(remote->server) != AtName::OwnSocket)
        return false;
    QLocalSocket socket;
    socket.connectToServer(remote->server);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(kRaise);
    const bool written = socket.waitForBytesWritten(kConnectMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectMs);
    return written;
}

LRESULT SendCopyDataToRemote(HWND window, const COPYDATASTRUCT* data)
{
    auto* remote = static_cast<RemoteWindow*>(window);
    if (!data || WhatIsAt(remote->server) != AtName::OwnSocket)
        return 0;
    QLocalSocket socket;
    socket.connectToServer(remote->server);
    if (!socket.waitForConnected(kConnectMs))
        return 0;
    const QByteArray bytes(static_cast<const char*>(data->lpData), static_cast<qsizetype>(data->cbData));
    socket.write(kCopyData + QByteArray::number(static_cast<qulonglong>(data->dwData)) + ' ' + bytes.toHex() + '\n');
    if (!socket.waitForBytesWritten(kConnectMs))
        return 0;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(kAnswerMs))
        answer += socket.readAll();
    socket.disconnectFromServer();
    if (!answer.contains('\n'))
        return 0;
    bool number = false;
    const qlonglong result = answer.left(answer.indexOf('\n')).toLongLong(&number);
    return number ? static_cast<LRESULT>(result) : 0;
}

void ForgetRemoteWindows()
{
    Remotes().clear();
}
