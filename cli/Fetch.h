#pragma once

#include <string>

// Downloads `url` into `output` with progress on stderr and Ctrl-C to cancel; returns the exit status.
int FetchToFile(const std::string& url, const std::string& output);
