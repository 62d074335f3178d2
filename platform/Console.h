// A console program's arguments and text output.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// The program's arguments after its name, as UTF-8. POSIX: argv as given (the system's bytes).
// Windows: the wide command line, converted (argv there is in the ANSI code page).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Makes UTF-8 written to stdout and stderr arrive as the text it is. POSIX: nothing to do.
// Windows: a console shows it in the UTF-8 code page; a pipe or file takes the bytes as they are.
void PrepareTextOutput();

// Whether `stream` is a terminal (a console), where progress is redrawn on one line.
bool IsTerminal(std::FILE* stream);

}  // namespace platform
