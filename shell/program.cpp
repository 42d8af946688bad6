/*
 * Sets the hooks that create the vehicle list and the profile form before start-up runs, because
 * the main window skips a hook that is empty.
 */
#include "program.h"

#include "app_state.h"
#include "startup.h"
#include "vehicle_list_screen.h"
#include "vehicle_profile_form.h"

int RunVantorel(const ProgramOptions& options)
{
    AppState& app = App();
    app.createVehicleList = CreateVehicleListScreen;
    app.createVehicleProfile = CreateVehicleProfileForm;
    return StartUp(options.storePath, options.acceptSharedFolder, options.storeFormat);
}
