/*
 * Sets the two screen factories on the shared AppState and installs the desktop menus first, since
 * StartUp then keeps control until it returns the exit code.
 */
#include "app/program.h"

#include "app/desktop_menus.h"

#include "shell/app_state.h"
#include "shell/startup.h"
#include "vehicles/vehicle_list_screen.h"
#include "vehicles/vehicle_profile_form.h"

int RunVantorel(const ProgramOptions& options)
{
    AppState& app = App();
    app.createVehicleList = CreateVehicleListScreen;
    app.createVehicleProfile = CreateVehicleProfileForm;
    InstallDesktopMenus({options.storePath, options.acceptSharedFolder, VANTOREL_VERSION});
    return StartUp(options.storePath, options.acceptSharedFolder, options.storeFormat);
}
