// Real input for the program: mouse clicks and key presses handed to the
// window system's entry point, as a pointer or keyboard would deliver them.
//
// Each event is delivered from a zero timer of its own. A click that opens a
// modal loop (a dialog, a menu, a message box) holds up only its own delivery:
// the events after it, and the step driver, go on inside that loop.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>

class QWidget;
class QWindow;

namespace scenario {

class InputQueue : public QObject {
public:
    // A pointer move to the point, a press and a release of the left button.
    // `local` is in the widget's coordinates.
    void Click(QWidget* widget, QPoint local);
    // A key press and release with the modifier keys pressed around it, sent
    // to the window with the keyboard focus when it is delivered, or to
    // `target` when one is given.
    void Key(int key, Qt::KeyboardModifiers modifiers, const QString& text, QWindow* target = nullptr);

    bool Empty() const { return queue_.empty(); }
    // Drops what has not been delivered yet.
    void Clear();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void Push(std::function<void()> delivery);
    void KeyEvent(bool press, int key, Qt::KeyboardModifiers modifiers, const QString& text,
                  const QPointer<QWindow>& target);

    std::deque<std::function<void()>> queue_;
    int timer_ = 0;
    // Event times step on by more than the double-click interval, so that two
    // clicks in a row are never taken for a double click.
    int timestamp_ = 1000;
};

// The window that gets the keyboard when no window has the focus.
QWindow* KeyboardWindow();

}  // namespace scenario
