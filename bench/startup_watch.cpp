// Times a program's start-up from process start to the moment the X server maps
// its window of a given title, seen as a MapNotify on the root window (no polling).
//
//   startup_watch --title TITLE [--timeout SECONDS] -- PROGRAM [ARGS...]
//
// Prints "mapped <title> <ms>" for every titled top-level window that maps before
// the awaited one, then "startup_ms <ms>" for the awaited one, ends the program
// and prints "cpu_ms <ms>", the processor time it used (user and system), which a
// busy machine inflates far less than the elapsed time. Exit code 0 when the window mapped, 1 when the program ended or the
// time ran out first, 2 for a usage or display error.
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

struct TOptions {
    std::string Title;
    double TimeoutSeconds = 60;
    std::vector<char*> Command;
};

bool ParseOptions(int argc, char** argv, TOptions& AOptions) {
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--title") == 0 && i + 1 < argc)
            AOptions.Title = argv[++i];
        else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc)
            AOptions.TimeoutSeconds = std::atof(argv[++i]);
        else
            return false;
    }
    for (++i; i < argc; ++i)
        AOptions.Command.push_back(argv[i]);
    AOptions.Command.push_back(nullptr);
    return !AOptions.Title.empty() && AOptions.Command.size() > 1 && AOptions.TimeoutSeconds > 0;
}

xcb_atom_t Atom(xcb_connection_t* AConnection, const char* AName) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(AConnection, 0, uint16_t(std::strlen(AName)), AName);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(AConnection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window's title: _NET_WM_NAME (UTF-8), else WM_NAME; empty when it has none.
std::string WindowTitle(xcb_connection_t* AConnection, xcb_window_t AWindow, xcb_atom_t ANetWmName,
                        xcb_atom_t AUtf8) {
    const std::pair<xcb_atom_t, xcb_atom_t> properties[] = {{ANetWmName, AUtf8},
                                                            {XCB_ATOM_WM_NAME, XCB_ATOM_STRING}};
    for (const auto& [name, type] : properties) {
        const xcb_get_property_cookie_t cookie = xcb_get_property(AConnection, 0, AWindow, name, type, 0, 1024);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(AConnection, cookie, nullptr), &std::free);
        if (reply && xcb_get_property_value_length(reply.get()) > 0)
            return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                               size_t(xcb_get_property_value_length(reply.get())));
    }
    return {};
}

double MillisecondsSince(TClock::time_point AStart) {
    return std::chrono::duration<double, std::milli>(TClock::now() - AStart).count();
}

pid_t Start(const TOptions& AOptions) {
    const pid_t child = fork();
    if (child == 0) {
        execvp(AOptions.Command[0], AOptions.Command.data());
        std::perror(AOptions.Command[0]);
        _exit(127);
    }
    return child;
}

// Ends the program; returns the processor time it used in ms.
double Stop(pid_t AChild) {
    kill(AChild, SIGTERM);
    rusage usage{};
    wait4(AChild, nullptr, 0, &usage);
    const auto ms = [](const timeval& ATime) { return double(ATime.tv_sec) * 1000 + double(ATime.tv_usec) / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Waits for the awaited window; returns its map time in ms, or a negative value.
double Watch(xcb_connection_t* AConnection, const TOptions& AOptions, pid_t AChild, TClock::time_point AStart) {
    const xcb_atom_t netWmName = Atom(AConnection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(AConnection, "UTF8_STRING");
    const int fd = xcb_get_file_descriptor(AConnection);
    while (MillisecondsSince(AStart) < AOptions.TimeoutSeconds * 1000) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(AConnection)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            std::free(event);
            if (!mapped)
                continue;
            const double at = MillisecondsSince(AStart);
            const std::string title = WindowTitle(AConnection, window, netWmName, utf8);
            if (title == AOptions.Title)
                return at;
            if (!title.empty())
                std::printf("mapped %s %.1f\n", title.c_str(), at);
        }
        siginfo_t ended{};
        if (xcb_connection_has_error(AConnection) ||
            (waitid(P_PID, id_t(AChild), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == AChild))
            return -1;
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, 50);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    TOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: startup_watch --title TITLE [--timeout SECONDS] -- PROGRAM [ARGS...]\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "startup_watch: cannot open the display\n");
        return 2;
    }
    // Top-level windows are the root's children, so their maps reach the root's substructure listeners.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask));

    const TClock::time_point start = TClock::now();
    const pid_t child = Start(options);
    const double mappedAt = Watch(connection, options, child, start);
    const double cpu = Stop(child);
    xcb_disconnect(connection);
    if (mappedAt < 0) {
        std::fprintf(stderr, "startup_watch: \"%s\" did not map\n", options.Title.c_str());
        return 1;
    }
    std::printf("startup_ms %.1f\ncpu_ms %.1f\n", mappedAt, cpu);
    return 0;
}
