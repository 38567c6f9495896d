/*
 * Turns the program's arguments into a CommandLine record and produces the matching help text.
 * Parse and HelpText each build a fresh parser through AddOptions, so the help always lists the
 * options Parse accepts. Positional arguments and unknown options both end up only in
 * hasOtherArguments.
 */
#include "mainframe/CommandLine.h"

#include <QCommandLineParser>

namespace quillon {

namespace {

void AddOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("quillon, a messenger for the MSN service"));
    // With ParseAsOptions, options after a positional argument still count: "quillon - --trace"
    // both sets trace and marks other arguments.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")},
                      QStringLiteral("Print this help and end.")});
    parser.addOption({QStringLiteral("version"), QStringLiteral("Print the version and end.")});
    parser.addOption({QStringLiteral("settings"),
                      QStringLiteral("Keep the settings in FILE (INI, made when missing) "
                                     "instead of the user's."),
                      QStringLiteral("FILE")});
    parser.addOption(
        {QStringLiteral("trace"), QStringLiteral("Write the protocol trace to standard error.")});
    QCommandLineOption replace(QStringLiteral("replace"),
                               QStringLiteral("Take over from the running copy as it ends."));
    // Accepted by Parse but left out of HelpText.
    replace.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(replace);
    // "-" is only the label shown in the help; any positional argument is accepted and counted.
    parser.addPositionalArgument(
        QStringLiteral("-"), QStringLiteral("Any other argument: do not sign in automatically."),
        QStringLiteral("[-]"));
}

}  // namespace

CommandLine CommandLine::Parse(const QStringList& arguments) {
    QCommandLineParser parser;
    AddOptions(parser);
    CommandLine out;
    // Unknown options are not an error here: like "-", they only keep the
    // program from signing in by itself.
    if (!parser.parse(arguments) && parser.unknownOptionNames().isEmpty())
        out.error = parser.errorText();
    // One option carries both names, so "-h" and "--help" both set this.
    out.help = parser.isSet(QStringLiteral("help"));
    out.version = parser.isSet(QStringLiteral("version"));
    out.trace = parser.isSet(QStringLiteral("trace"));
    out.settingsFile = parser.value(QStringLiteral("settings"));
    out.replace = parser.isSet(QStringLiteral("replace"));
    out.hasOtherArguments =
        !parser.positionalArguments().isEmpty() || !parser.unknownOptionNames().isEmpty();
    return out;
}

QString CommandLine::HelpText() {
    QCommandLineParser parser;
    AddOptions(parser);
    // Built the same way as in Parse, so the text follows any change to AddOptions.
    return parser.helpText();
}

}  // namespace quillon
