// Image lists: equal-sized images cut from bitmap strips, for list views.
// A list view owns the image list set on it and destroys it with itself.
#include "platform/internal.h"

#include <unordered_set>

namespace {

std::unordered_set<ImageList*>& LiveLists()
{
    static std::unordered_set<ImageList*> lists;
    return lists;
}

}  // namespace

bool IsLiveImageList(HIMAGELIST images)
{
    return images && LiveLists().count(images);
}

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int)
{
    if (cx <= 0 || cy <= 0)
        return nullptr;
    auto* images = new ImageList{cx, cy, {}};
    LiveLists().insert(images);
    CountImageList(1);
    return images;
}

int ImageList_Add(HIMAGELIST images, HBITMAP bitmap, HBITMAP)
{
    if (!IsLiveImageList(images) || !bitmap || bitmap->image.isNull())
        return -1;
    const int first = static_cast<int>(images->images.size());
    const int count = bitmap->image.width() / images->cx;
    for (int i = 0; i < count; ++i)
        images->images.push_back(bitmap->image.copy(i * images->cx, 0, images->cx, images->cy));
    return count > 0 ? first : -1;
}

bool ImageList_Destroy(HIMAGELIST images)
{
    if (!IsLiveImageList(images))
        return false;
    LiveLists().erase(images);
    delete images;
    CountImageList(-1);
    return true;
}
