/*
 * Turns clicks and key strokes into a queue of small deliveries and hands them to Qt one per zero
 * timer. Click and Key only push closures, so nothing has reached the program when they return.
 * timerEvent takes one closure at a time and arms the next timer before it runs the current one.
 * Windows are held by QPointer, since an earlier delivery may destroy the window a later one was
 * meant for.
 */
#include "tests/runner/input.h"

#include <QApplication>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestkeyboard.h>
#include <QtTest/qtestmouse.h>

namespace scenario {

namespace {

constexpr int kClickSpacing = 1000;  // ms of event time between two clicks

struct ModifierKey {
    Qt::KeyboardModifier modifier;
    Qt::Key key;
};

constexpr ModifierKey kModifierKeys[] = {
    {Qt::ControlModifier, Qt::Key_Control},
    {Qt::AltModifier, Qt::Key_Alt},
    {Qt::ShiftModifier, Qt::Key_Shift},
};

}  // namespace

QWindow* KeyboardWindow()
{
    if (QWindow* focus = QGuiApplication::focusWindow())
        return focus;
    // The order matters: an open pop-up comes before a modal dialog, and that before the plain
    // active window. With none of them the result is null and KeyEvent drops the event.
    for (QWidget* widget :
         {QApplication::activePopupWidget(), QApplication::activeModalWidget(), QApplication::activeWindow()}) {
        if (widget && widget->windowHandle())
            return widget->windowHandle();
    }
    return nullptr;
}

void InputQueue::Click(QWidget* widget, QPoint local)
{
    QWidget* top = widget->window();
    QPointer<QWindow> window = top->windowHandle();
    const QPointF global = widget->mapToGlobal(QPointF(local));
    const QPointF inWindow = top->mapFromGlobal(global);
    // The first click is stamped 2000, the next 3000. The move, press and release of one click
    // share its stamp.
    timestamp_ += kClickSpacing;
    const int time = timestamp_;
    auto mouse = [=](Qt::MouseButtons buttons, Qt::MouseButton button, QEvent::Type type) {
        return [=] {
            if (window)
                qt_handleMouseEvent(window, inWindow, global, buttons, button, type, Qt::NoModifier, time);
        };
    };
    Push(mouse(Qt::NoButton, Qt::NoButton, QEvent::MouseMove));
    // A click activates the window it lands on, as a window manager does; a
    // pop-up never takes the activation, and a window behind a modal one
    // cannot have it.
    Push([window] {
        if (!window || window == QGuiApplication::focusWindow() || window->type() == Qt::Popup)
            return;
        QWindow* modal = QGuiApplication::modalWindow();
        if (!modal || modal == window)
            window->requestActivate();
    });
    Push(mouse(Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress));
    Push(mouse(Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease));
}

void InputQueue::Key(int key, Qt::KeyboardModifiers modifiers, const QString& text, QWindow* target)
{
    QPointer<QWindow> window = target;
    // Holds the modifiers down at each point, copied into each closure as it is queued.
    // Ctrl+Shift+S gives Control down (Ctrl), Shift down (Ctrl+Shift), S down and up, Control up
    // (Shift), Shift up (none).
    Qt::KeyboardModifiers held;
    for (const ModifierKey& m : kModifierKeys) {
        if (modifiers & m.modifier) {
            held |= m.modifier;
            Push([=, this] { KeyEvent(true, m.key, held, {}, window); });
        }
    }
    Push([=, this] { KeyEvent(true, key, modifiers, text, window); });
    Push([=, this] { KeyEvent(false, key, modifiers, text, window); });
    for (const ModifierKey& m : kModifierKeys) {
        if (modifiers & m.modifier) {
            held &= ~m.modifier;
            Push([=, this] { KeyEvent(false, m.key, held, {}, window); });
        }
    }
}

void InputQueue::KeyEvent(bool press, int key, Qt::KeyboardModifiers modifiers, const QString& text,
                          const QPointer<QWindow>& target)
{
    // Looked up anew for each event, so if a press moves the focus, its release goes to the newly
    // focused window.
    QWindow* window = target ? target.data() : KeyboardWindow();
    if (window)
        qt_handleKeyEvent(window, press ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers, text);
}

void InputQueue::Clear()
{
    queue_.clear();
    if (timer_)
        killTimer(timer_);
    timer_ = 0;
}

void InputQueue::Push(std::function<void()> delivery)
{
    queue_.push_back(std::move(delivery));
    if (!timer_)
        timer_ = startTimer(0);
}

void InputQueue::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_)
        return;
    // A Qt timer repeats until killed, so it is stopped here to stand for one delivery only.
    killTimer(timer_);
    timer_ = 0;
    if (queue_.empty())
        return;
    // Taken off the queue before it runs, because the delivery may come back here through a nested
    // loop, or call Push or Clear.
    std::function<void()> delivery = std::move(queue_.front());
    queue_.pop_front();
    // The next event gets its own timer first: if this one opens a modal
    // loop, the rest is delivered inside it.
    if (!queue_.empty())
        timer_ = startTimer(0);
    delivery();
}

}  // namespace scenario
