// The component model of the process (Windows: COM in the multithreaded apartment).
#include <windows.h>  // before the other Windows headers, which need it

#include <objbase.h>

#include "platform/ComponentModel.h"

namespace platform {

int32_t InitializeComponentModel() {
    return CoInitializeEx(nullptr, COINIT_MULTITHREADED);
}

int32_t InitializeComponentSecurity() {
    // No security descriptor, the system's choice of authentication services, the default
    // authentication level, impersonation allowed, no capabilities.
    return CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
}

void UninitializeComponentModel() {
    CoUninitialize();
}

}  // namespace platform
