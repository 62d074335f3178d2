// Where the toolkit keeps what it remembers for the user (the file dialog's size, folder and view,
// ...). The toolkit itself would write ~/.foxrc/<vendor>/<application>; a desktop program keeps
// such files under the XDG config home: <config>/<vendor>/<application>.
#pragma once

#include <fx.h>

#include <string>

// The settings file of this application, empty when no config folder is known.
std::string ToolkitSettingsFile(const FXApp& app);

// After FXApp::init: what an earlier run kept is read over the toolkit's defaults.
void LoadToolkitSettings(FXApp& app);

// Before FXApp::exit: a changed registry is written to the file (its folders made as needed) and
// marked clean, so that the toolkit's own write, which follows, leaves ~/.foxrc alone.
void SaveToolkitSettings(FXApp& app);
