#pragma once

#include <QString>
#include <QStringList>

namespace quillon {

// What the quillon command line asks for:
//   quillon [--settings FILE] [--trace] [-]
// --help / -h and --version answer and end the program before any window is
// made. Any other argument, such as "-", keeps quillon from signing in
// automatically, as it always has.
struct CommandLine {
    bool help = false;
    bool version = false;
    bool trace = false;
    QString settingsFile;  // empty: the user's settings
    // --replace (given by the program to the copy it restarts itself as):
    // wait for the running copy to end instead of raising it.
    bool replace = false;
    // Arguments beyond the options above (positional ones and options this
    // program does not know): there were some.
    bool hasOtherArguments = false;
    // --settings without its file.
    QString error;

    static CommandLine Parse(const QStringList& arguments);
    // The text of --help.
    static QString HelpText();
};

}  // namespace quillon
