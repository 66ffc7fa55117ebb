// A virtual X display of the test's own (Xvfb picks a free display number).
#pragma once

#include <sys/types.h>

#include <string>

namespace driver {

// Starts Xvfb; returns its display name (":N") and sets *server to its
// process, or returns "" when it did not start.
std::string start_display_server(pid_t* server);

// Ends a server that start_display_server started.
void stop_display_server(pid_t server);

} // namespace driver
