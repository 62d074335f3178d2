// The component model's process set-up has no counterpart here: nothing in the program uses
// component objects but GUID creation, which platform/Guid.cpp serves directly.
#include "platform/ComponentModel.h"

namespace platform {

int32_t InitializeComponentModel() {
    return 0;
}

int32_t InitializeComponentSecurity() {
    return 0;
}

void UninitializeComponentModel() {}

}  // namespace platform
