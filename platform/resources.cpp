// Resources by id: strings, dialog templates, bitmaps and icons (XPM
// pictures compiled in as Qt resources, each decoded once), and the layer's
// object counts.
#include "platform/internal.h"

#include <QImageReader>

#include <map>
#include <string>

namespace {

LiveCounts& Counts()
{
    static LiveCounts counts;
    return counts;
}

// Pictures never change while the program runs, so each is decoded the first
// time a screen asks for it and every later screen shares that picture. A
// screen that draws on its copy gets a copy of its own (QImage copies on
// write), so the kept picture stays as decoded.
const QImage& DecodedPicture(std::string_view path)
{
    static std::map<std::string, QImage, std::less<>> decoded;
    auto found = decoded.find(path);
    if (found == decoded.end()) {
        QImage image(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
        found = decoded.emplace(std::string(path), std::move(image)).first;
    }
    return found->second;
}

}  // namespace

std::u16string LoadStringW(HINSTANCE instance, int id, int room)
{
    if (!instance || room <= 0)
        return {};
    for (const StringResource& string : instance->strings) {
        if (string.id == id)
            return std::u16string(string.text.substr(0, static_cast<std::size_t>(room - 1)));
    }
    return {};
}

const DialogTemplate* FindDialogTemplate(HINSTANCE instance, int id)
{
    if (!instance)
        return nullptr;
    for (const DialogTemplate& dialog : instance->dialogs) {
        if (dialog.id == id)
            return &dialog;
    }
    return nullptr;
}

QImage LoadPicture(HINSTANCE instance, int id, bool icon)
{
    if (!instance)
        return {};
    for (const PictureResource& picture : icon ? instance->icons : instance->bitmaps) {
        if (picture.id == id)
            return DecodedPicture(picture.path);
    }
    return {};
}

HBITMAP LoadBitmapW(HINSTANCE instance, int id)
{
    QImage image = LoadPicture(instance, id, false);
    if (image.isNull())
        return nullptr;
    CountBitmap(1);
    return new Bitmap{std::move(image)};
}

bool DeleteObject(HBITMAP bitmap)
{
    if (!bitmap)
        return false;
    delete bitmap;
    CountBitmap(-1);
    return true;
}

void CountMenu(int delta)
{
    Counts().menus += delta;
}

void CountImageList(int delta)
{
    Counts().imageLists += delta;
}

void CountBitmap(int delta)
{
    Counts().bitmaps += delta;
}

void CountFont(int delta)
{
    Counts().fonts += delta;
}

int CountLiveWindows();

LiveCounts CountLiveObjects()
{
    LiveCounts counts = Counts();
    counts.windows = CountLiveWindows();
    return counts;
}
