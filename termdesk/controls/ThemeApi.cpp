/*
 * Builds each holder on first request and shares it afterwards.
 */
#include "termdesk/controls/ThemeApi.h"

GroupBoxTheme* GetGroupBoxTheme() {
    static GroupBoxTheme theme;
    return &theme;
}

CThemeApi* GetThemeApi() {
    static CThemeApi api;
    return &api;
}
