// The component model of the process.
#pragma once

#include <cstdint>

namespace platform {

// The process-wide initialisation and security steps of the component model, which nothing needs
// here: they succeed (return a non-negative status) so that the start-up keeps its order and codes.
int32_t InitializeComponentModel();
int32_t InitializeComponentSecurity();
void UninitializeComponentModel();

}  // namespace platform
