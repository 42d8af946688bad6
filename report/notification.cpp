/*
 * Turns the lines of what is due into one short desktop message and hands it to the session's
 * notification service over D-Bus. DueNotification only builds text and needs no bus;
 * SendNotification makes the one blocking call and returns a missing bus or a refused call as an
 * error Status, leaving the caller to decide what a failure means.
 */
#include "report/notification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

namespace vantorel::report {
namespace {

constexpr int kLinesShown = 8;
constexpr int kReplyTimeoutMs = 10'000;
constexpr unsigned char kNormalUrgency = 1;

}  // namespace

Notification DueNotification(std::span<const DueLine> lines)
{
    const auto count = static_cast<int>(lines.size());
    Notification notification;
    notification.summary = count == 1 ? QStringLiteral("1 date is due") : QStringLiteral("%1 dates are due").arg(count);
    QStringList body;
    // With 11 lines the first 8 are listed and the last line says "and 3 more"; with exactly 8
    // nothing is added.
    for (int i = 0; i < count && i < kLinesShown; ++i) {
        const DueLine& line = lines[static_cast<std::size_t>(i)];
        body << line.vehicle + ": " + line.what + ", " + line.words;
    }
    if (count > kLinesShown)
        body << QStringLiteral("and %1 more (vantorel --due)").arg(count - kLinesShown);
    notification.body = body.join(u'\n');
    return notification;
}

Status SendNotification(const Notification& notification)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Status::Error("no session bus to send the notification on: " + bus.lastError().message().toStdString());
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("vantorel"));
    // The notification specification wants the urgency as a byte, so the constant is an unsigned
    // char: an int would go out as another D-Bus type.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kNormalUrgency));
    // Of the arguments below, 0 asks for a new notification instead of replacing one, and -1
    // leaves the expiry to the server.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Servers may read the body as markup; the texts are the user's own.
    call << QStringLiteral("Vantorel") << 0u << QStringLiteral("vantorel") << notification.summary
         << notification.body.toHtmlEscaped() << QStringList() << hints << -1;
    QDBusReply<uint> reply = bus.call(call, QDBus::Block, kReplyTimeoutMs);
    if (!reply.isValid())
        return Status::Error("the desktop's notification service did not take the notification: " +
                             reply.error().message().toStdString());
    return Status::Ok();
}

}  // namespace vantorel::report
