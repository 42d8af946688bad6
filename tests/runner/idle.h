// Tells when the program has come to rest: its event loop (whichever loop
// runs, modal ones included) went to wait for input, and no event reached any
// of its objects, for two turns of the step driver in a row.
#pragma once

#include <QObject>

#include <vector>

namespace scenario {

class IdleWatch : public QObject {
public:
    // Events to `quiet` objects (the driver's own timers) are not the
    // program's doing and do not count.
    explicit IdleWatch(std::vector<const QObject*> quiet);
    ~IdleWatch() override;

    // Called once per turn of the driver, from a zero timer: true once the
    // program has been at rest for two turns in a row.
    bool Turn();
    // Starts counting anew, after the driver gave the program something to do.
    void Restart();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<const QObject*> quiet_;
    bool waited_ = false;  // the loop went to wait since the last turn
    bool busy_ = false;    // an event was delivered since the last turn
    int restfulTurns_ = 0;
};

}  // namespace scenario
