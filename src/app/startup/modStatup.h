#pragma once

#include <memory>

class TAVRODatabase;

// The project database object of the run: made by the splash window's first
// start-up step, reset by the program before the application object ends.
extern std::shared_ptr<TAVRODatabase> gDatabase;

namespace modStatup {

using ::gDatabase;

// The program's entry: makes the help service when there is none yet and shows
// the splash window, whose timer runs the start-up steps once the event loop
// runs. Returns at once; the caller runs the event loop.
void Main();

} // namespace modStatup
