#include "store_messages.h"

#include <QString>

std::u16string FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU16String();
}

void ReportStoreFailure(HWND owner, std::u16string_view what, const vantorel::Status& failure)
{
    std::u16string text(what);
    text += u"\n\n";
    text += FromUtf8(failure.message());
    MessageBoxW(owner, text, u"Vantorel", MB_OK | MB_ICONERROR);
}
