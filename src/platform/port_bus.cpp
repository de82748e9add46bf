/*
 * The backend pointer starts at the floating bus and returns there on nullptr, so dispatch tests
 * nothing.
 */
#include "platform/port_bus.h"

namespace platform {

namespace {
FloatingBus floating_bus;
}

namespace detail {
PortBackend* current_backend = &floating_bus;
}

void install_port_backend(PortBackend* backend) { detail::current_backend = backend ? backend : &floating_bus; }

PortBackend& installed_port_backend() { return *detail::current_backend; }

}  // namespace platform
