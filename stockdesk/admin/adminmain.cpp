// stockdesk-admin: the administrator's command line (see admincommands.h).
#include "admincommands.h"
#include "programinfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace {

// A question on the controlling terminal, so that answers never come from a pipe meant for
// data; a secret is read without echo.
std::optional<QString> askOnTerminal(const QString &prompt, bool secret) {
    // The controlling terminal is opened, not standard input, so a pipe carrying data never
    // supplies an answer; without a controlling terminal the question cannot be asked and nothing
    // is returned.
    QFile tty(QStringLiteral("/dev/tty"));
    if (!tty.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return std::nullopt;
    tty.write(prompt.toUtf8());
    termios saved{};
    // Echo is turned off only when the current settings could be read, because those settings are
    // what gets put back afterwards.
    const bool hide = secret && ::tcgetattr(tty.handle(), &saved) == 0;
    if (hide) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(tty.handle(), TCSAFLUSH, &quiet);
    }
    QByteArray line;
    char c;
    // One byte at a time up to the newline or end of input, so nothing past the answer is
    // consumed; the newline itself is not kept.
    while (tty.read(&c, 1) == 1 && c != '\n')
        line.append(c);
    if (hide) {
        ::tcsetattr(tty.handle(), TCSAFLUSH, &saved);
        // The user's Enter was not echoed, so a line end is written to keep the next output off
        // the prompt's line.
        tty.write("\n");
    }
    // A carriage return is dropped for terminals that end lines with CR LF.
    return QString::fromUtf8(line).remove(u'\r');
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Q.R.N"));
    QCoreApplication::setApplicationName(QStringLiteral("Invenza"));
    // A result of zero or more means the arguments were answered already and the program ends with
    // that code before any command runs.
    if (const int code = kit::answerInfoOptions(argc, argv, "stockdesk-admin", AdminCommands::usage());
        code >= 0)
        return code;
    QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Progress is drawn only when standard error is a terminal, so logs and pipes get no progress
    // lines.
    AdminCommands commands(out, err, askOnTerminal, ::isatty(STDERR_FILENO) == 1);
    return commands.run(args);
}
