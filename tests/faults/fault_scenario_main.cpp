// vantorel-fault-scenario: the scenario runner over the real program, for the
// fault tests, which need to hold the store file in their own hands.
//
//   VANTOREL_FAULT_STORE=FILE    the program runs on FILE instead of the
//                                runner's fresh store. The harness prepares
//                                FILE (vantorel --restore), reads it after the
//                                run (vantorel --dump) and may kill the run.
//                                The runner's own store steps (restore, expect
//                                records, ...) still look at the fresh store,
//                                so scenarios written for FILE leave them out.
//   VANTOREL_FAULT_SAMPLE_EVERY=N  every N screen switches, prints a line
//                                "#sample switches=S rss_kb=R loop_level=L stack_bytes=B"
//                                to standard error: resident memory, the
//                                depth of nested event loops and the deepest
//                                stack seen since the last line.
//
// Options and scenario files are those of vantorel-scenario.
#include "platform/probe.h"
#include "app/program.h"
#include "tests/runner/resource_id_names.h"
#include "tests/runner/runner.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

long ResidentKilobytes()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    long size = 0;
    long resident = 0;
    const int read = std::fscanf(statm, "%ld %ld", &size, &resident);
    std::fclose(statm);
    return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// Watches every event the program handles: counts the changes of the shown
// screen and keeps the deepest stack seen, measured from the program's entry.
class SwitchSampler : public QObject {
public:
    SwitchSampler(long every, const char* stackBase) : every_(every), stackBase_(stackBase)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~SwitchSampler() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }
    SwitchSampler(const SwitchSampler&) = delete;
    SwitchSampler& operator=(const SwitchSampler&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const char here = 0;
        const auto depth = static_cast<long>(stackBase_ - &here);
        if (depth > deepest_)
            deepest_ = depth;
        if (event->type() == QEvent::Show)
            NoteShownScreen();
        return QObject::eventFilter(watched, event);
    }

private:
    // A new screen may get the handle of the one it replaced, which is gone
    // by then; its widget is told apart by the guard on the old one.
    void NoteShownScreen()
    {
        HWND shown = probe::ShownScreen();
        if (!shown || (shown == lastShown_ && lastWidget_ && lastWidget_ == probe::Widget(shown)))
            return;
        const bool first = lastShown_ == nullptr;
        lastShown_ = shown;
        lastWidget_ = probe::Widget(shown);
        if (first)
            return;
        if (++switches_ % every_ != 0)
            return;
        std::fprintf(stderr, "#sample switches=%ld rss_kb=%ld loop_level=%d stack_bytes=%ld\n", switches_,
                     ResidentKilobytes(), QThread::currentThread()->loopLevel(), deepest_);
        std::fflush(stderr);
        deepest_ = 0;
    }

    long every_;
    const char* stackBase_;
    HWND lastShown_ = nullptr;
    QPointer<QWidget> lastWidget_;
    long switches_ = 0;
    long deepest_ = 0;
};

long SampleEvery()
{
    const char* text = std::getenv("VANTOREL_FAULT_SAMPLE_EVERY");
    return text ? std::strtol(text, nullptr, 10) : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return scenario::RunScenarioMain(
        argc, argv,
        [](const std::string& freshStore) {
            const char stackBase = 0;
            std::unique_ptr<SwitchSampler> sampler;
            if (const long every = SampleEvery(); every > 0)
                sampler = std::make_unique<SwitchSampler>(every, &stackBase);
            const char* store = std::getenv("VANTOREL_FAULT_STORE");
            ProgramOptions options;
            options.storePath = store && *store ? store : freshStore;
            return RunVantorel(options);
        },
        scenario::ResourceIdNames());
}
