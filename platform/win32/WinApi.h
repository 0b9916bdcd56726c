// <windows.h> for this project. The Unicode headers turn names such as OpenService into macros
// for their W forms, which would rename the ServiceApi and WindowManager methods of the same
// names in any file that sees them; those macros are dropped here and the W forms are called by
// their full names.
#pragma once

#include <windows.h>

#undef OpenSCManager
#undef OpenService
#undef StartService
#undef CreateService
#undef QueryServiceConfig
#undef RegOpenKeyEx
#undef RegCreateKeyEx
#undef RegSetValueEx
#undef SendMessage
