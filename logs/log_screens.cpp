#include "logs/log_screens.h"

#include "shell/command_bar.h"
#include "logs/log_entry_form.h"
#include "logs/log_kind.h"
#include "logs/log_list_screen.h"
#include "shell/screen_switch.h"

NextScreen RunLogScreen(int templateId, DLGPROC procedure)
{
    AppState& app = App();
    INT_PTR next = DialogBoxIndirectParamW(app.instance, TemplateOf(templateId), app.mainWindow, procedure, 0);
    switch (static_cast<NextScreen>(next)) {
    case NextScreen::List:
    case NextScreen::Form:
        return static_cast<NextScreen>(next);
    default:
        return NextScreen::VehicleList;
    }
}

// The list and the form close before the next one opens, so a long session
// of switching between them never nests.
void OpenLog(LogKind kind)
{
    AppState& app = App();
    const LogKindDescriptor& log = DescriptorOf(kind);
    NextScreen next = app.records->HasEntries(log.table, app.vehicleRef) ? NextScreen::List : NextScreen::Form;
    while (next != NextScreen::VehicleList)
        next = next == NextScreen::List ? RunLogListScreen(kind) : RunLogEntryForm(kind);
    ReturnToVehicleList(nullptr, ScreenEnd::AlreadyGone, kAllBarButtons);
}
