// Prints the logon names of the account it runs as: the sign-on name, "|",
// then the name for records.
#include "platform/os/OsServices.h"

#include <cstdio>

int main() {
    std::printf("%s|%s", os::LogonAccountName().toUtf8().constData(), os::LogonUserName().toUtf8().constData());
    return 0;
}
