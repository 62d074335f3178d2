// The labels and targets of the window's hyperlinks, each set here and nowhere else. Labels and
// fixed targets pass through the catalogue (a translation may point to a page in its language).
#pragma once

#include <fx.h>

struct LinkTarget {
    FXString label;
    FXString url;  // UTF-8; empty when there is nothing to open
};

// Main window: the site's official software-download page.
LinkTarget DownloadPageLink();
// About dialog: the README installed with the program, the folder of the trace log, and the site.
LinkTarget ReadmeLink();
LinkTarget TraceLogFolderLink();
LinkTarget SoftwareDownloadLink();
