#include "PasswordInput.h"

#include "platform/core/Errors.h"

#include <termios.h>
#include <unistd.h>
#include <cstdio>
#include <string>

namespace {

// Turns the terminal's echo off while it lives.
class TEchoOff {
public:
    TEchoOff() : FActive(tcgetattr(STDIN_FILENO, &FSaved) == 0) {
        if (!FActive)
            return;
        termios quiet = FSaved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~TEchoOff() {
        if (FActive)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &FSaved);
    }
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;

private:
    termios FSaved{};
    bool FActive;
};

// One line of standard input without its line end; false at end of input.
bool ReadLine(std::string& ALine) {
    ALine.clear();
    for (int c; (c = std::getchar()) != EOF;) {
        if (c == '\n') {
            if (!ALine.empty() && ALine.back() == '\r')
                ALine.pop_back();
            return true;
        }
        ALine.push_back(char(c));
    }
    return !ALine.empty();
}

QString Typed(const char* APrompt) {
    std::string line;
    bool read;
    {
        // Echo goes off before the prompt shows, so nothing typed after it is echoed.
        const TEchoOff quiet;
        std::fputs(APrompt, stderr);
        std::fflush(stderr);
        read = ReadLine(line);
    }
    std::fputs("\n", stderr);
    if (!read)
        throw Exception(QStringLiteral("No password given"));
    return QString::fromStdString(line);
}

}  // namespace

QString ReadPassword() {
    if (!isatty(STDIN_FILENO)) {
        std::string line;
        if (!ReadLine(line))
            throw Exception(QStringLiteral("No password given on standard input"));
        return QString::fromStdString(line);
    }
    const QString first = Typed("Password: ");
    if (Typed("Password again: ") != first)
        throw Exception(QStringLiteral("The passwords typed do not match"));
    return first;
}
