// What building a screen costs beyond its widgets: pictures are decoded once
// for the whole run, and a screen replacing another is painted once.
#include "platform/internal.h"
#include "tests/platform/test_support.h"

#include <QEvent>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

namespace {

INT_PTR Quiet(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? 1 : 0;
}

TEST(Pictures, EveryLoadSharesThePictureDecodedFirst)
{
    const QImage first = LoadPicture(Resources().Instance(), kBitmap, false);
    const QImage again = LoadPicture(Resources().Instance(), kBitmap, false);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(again.cacheKey(), first.cacheKey());
    EXPECT_TRUE(LoadPicture(Resources().Instance(), kBitmap + 1, false).isNull());
}

TEST(Pictures, WhatOneScreenDrawsOnItsBitmapStaysItsOwn)
{
    HBITMAP drawnOn = LoadBitmapW(Resources().Instance(), kBitmap);
    ASSERT_NE(drawnOn, nullptr);
    const QRgb red = drawnOn->image.pixel(0, 0);
    drawnOn->image.setPixel(0, 0, qRgb(0, 255, 0));
    HBITMAP next = LoadBitmapW(Resources().Instance(), kBitmap);
    EXPECT_EQ(next->image.pixel(0, 0), red);
    DeleteObject(drawnOn);
    DeleteObject(next);
}

// Counts the paints each widget of a screen receives.
class PaintCounter : public QObject {
public:
    void Watch(QWidget* widget)
    {
        widget->installEventFilter(this);
        for (QWidget* child : widget->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    bool Painted() const { return !paints_.empty(); }
    int Most() const
    {
        int most = 0;
        for (const auto& [widget, count] : paints_)
            most = std::max(most, count);
        return most;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints_[watched];
        return false;
    }

private:
    std::map<QObject*, int> paints_;
};

PaintCounter* g_counter = nullptr;

// Turns of the event loop that a screen is left open after its first paint,
// for any repaint still on its way to arrive.
constexpr int kTurnsAfterPaint = 10;

void OnceSettled(std::function<void()> done, int turns = kTurnsAfterPaint)
{
    QTimer::singleShot(0, [done = std::move(done), turns] {
        if (turns == 0)
            done();
        else
            OnceSettled(done, g_counter->Painted() ? turns - 1 : turns);
    });
}

INT_PTR WatchedModal(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG)
        return 0;
    g_counter->Watch(probe::Widget(dialog));
    OnceSettled([dialog] { EndDialog(dialog, IDOK); });
    return 1;
}

struct Replacement {
    const char* name;
    bool modal;
};

class ScreenBuild : public DeviceTest, public testing::WithParamInterface<Replacement> {};

// As a command chosen from a pop-up menu does it: the tap that opened the
// menu left the shown screen a repaint to come, and from the event loop the
// shown screen goes and the next one opens in its place.
TEST_P(ScreenBuild, AScreenReplacingAnotherIsPaintedOnce)
{
    HWND first = CreateDialogIndirectParamW(Resources().Instance(), Resources().Dialog(), nullptr, Quiet, 0);
    ShowDevice();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(DeviceWidget()));
    Settle();

    PaintCounter counter;
    g_counter = &counter;
    QEventLoop loop;
    probe::Widget(first)->update();
    Post([&loop, first, modal = GetParam().modal] {
        DestroyWindow(first);
        if (modal) {
            DialogBoxIndirectParamW(Resources().Instance(), Resources().Dialog(), nullptr, WatchedModal, 0);
            loop.quit();
            return;
        }
        HWND next = CreateDialogIndirectParamW(Resources().Instance(), Resources().Dialog(), nullptr, Quiet, 0);
        g_counter->Watch(probe::Widget(next));
        OnceSettled([&loop] { loop.quit(); });
    });
    loop.exec();
    g_counter = nullptr;
    EXPECT_EQ(counter.Most(), 1) << "paints of the new screen's most painted widget";
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenBuild,
                         testing::Values(Replacement{"Modal", true}, Replacement{"Modeless", false}),
                         [](const testing::TestParamInfo<Replacement>& info) { return std::string(info.param.name); });

}  // namespace
