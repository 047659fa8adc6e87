#pragma once

namespace merota {

// SIGINT, SIGTERM and SIGHUP end the event loop the ordinary way, so windows,
// the connection and the managed database server close cleanly.
void QuitApplicationOnSignals();

}  // namespace merota
