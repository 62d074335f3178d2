// The component model of the process.
#pragma once

#include <cstdint>

namespace platform {

// The process-wide initialisation and security steps of the component model, each returning its
// status (negative: failed). Windows: CoInitializeEx in the multithreaded apartment,
// CoInitializeSecurity (default authentication, impersonation) and CoUninitialize. POSIX systems
// have no component model and nothing here needs one: the steps succeed (0) so that the start-up
// keeps its order and codes. Process's first thread.
int32_t InitializeComponentModel();
int32_t InitializeComponentSecurity();
void UninitializeComponentModel();

}  // namespace platform
