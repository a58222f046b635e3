// The viewer's entry: the application, its title "VESKAVUE", the main window
// and the message loop. Returns the process exit status.
#pragma once

namespace vv {

int runViewer(int argc, char** argv);

}  // namespace vv
