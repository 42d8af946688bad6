/*
 * Holds the program's single AppState, built on the first call to App().
 */
#include "shell/app_state.h"

AppState& App()
{
    static AppState state;
    return state;
}
