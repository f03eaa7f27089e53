#pragma once

namespace quillix {

// The input method server: a Qt application without a window, serving IBus
// from its event loop until it is ended.
int runServer(int argc, char** argv, bool startedByIBus, bool acceptanceLines, bool settings);

}  // namespace quillix
