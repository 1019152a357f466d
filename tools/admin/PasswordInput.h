#pragma once

#include <QString>

// A password for a command: typed twice at the terminal without echo when
// standard input is one, otherwise the first line of standard input. Never
// taken from the command line, where other users of the machine could see it.
// Throws Exception when input ends first or the two typings differ.
QString ReadPassword();
