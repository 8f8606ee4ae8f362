// Console services: one buffered reader over standard input for keys and lines, raw terminal mode.
#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The shared input buffer: key reads and line reads take bytes from here.
constexpr size_t INPUT_BUFFER_SIZE = 4096;
unsigned char input_buffer[INPUT_BUFFER_SIZE];
size_t input_pos = 0;
size_t input_len = 0;

// A line that ended at a 13 which was the last byte buffered: a 10 that
// arrives first with the next read belongs to that line end (pipes only).
bool pending_line_feed = false;

// A line keeps at most this many bytes; the rest of an overlong line is
// read and dropped so that the next read starts on the next line.
constexpr size_t LINE_LIMIT = 65536;

// Terminal state.  The saved modes are written once, before any handler
// that reads them is installed.
struct termios saved_modes;
volatile sig_atomic_t have_saved_modes = 0;
volatile sig_atomic_t raw_active = 0;
bool handlers_installed = false;

const int restore_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void restore_and_reraise(int sig) {
    console_restore();
    signal(sig, SIG_DFL);
    raise(sig);   // delivered as the handler returns: the program ends as it would have
}

void install_restore_handlers() {
    if (handlers_installed) return;
    handlers_installed = true;
    std::atexit(console_restore);
    for (int sig : restore_signals) {
        // an ignored signal stays ignored (SIGHUP under nohup), and a handler
        // the program set up itself stays in charge
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0) continue;
        if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
        struct sigaction act {};
        act.sa_handler = restore_and_reraise;
        sigemptyset(&act.sa_mask);
        act.sa_flags = 0;
        sigaction(sig, &act, nullptr);
    }
}

void enter_raw_mode() {
    if (raw_active || !isatty(0)) return;
    if (!have_saved_modes) {
        if (tcgetattr(0, &saved_modes) != 0) return;
        have_saved_modes = 1;
    }
    install_restore_handlers();
    struct termios raw = saved_modes;
    raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSANOW, &raw) == 0) raw_active = 1;
}

// Makes at least one byte available; false at the end of input (or on a
// read error, which is treated the same way).
bool fill_buffer() {
    if (input_pos < input_len) return true;
    input_pos = input_len = 0;
    for (;;) {
        ssize_t n = read(0, input_buffer, INPUT_BUFFER_SIZE);
        if (n > 0) {
            input_len = static_cast<size_t>(n);
            return true;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            struct pollfd p {
                0, POLLIN, 0
            };
            poll(&p, 1, -1);
            continue;
        }
        return false;
    }
}

// Next byte, or -1 at the end of input.
int next_byte() {
    if (!fill_buffer()) {
        pending_line_feed = false;
        return -1;
    }
    int c = input_buffer[input_pos++];
    if (pending_line_feed) {
        pending_line_feed = false;
        if (c == 10) return next_byte();
    }
    return c;
}

// On a terminal an arrow or function key arrives as ESC [ ... or ESC O ...
// in one read.  Such a sequence is dropped whole instead of being taken for
// Escape followed by letters.  True when one was dropped.
bool skip_terminal_sequence() {
    if (input_pos >= input_len) return false;   // a lone Escape
    unsigned char intro = input_buffer[input_pos];
    if (intro != '[' && intro != 'O') return false;
    size_t p = input_pos + 1;
    if (intro == '[') {
        while (p < input_len && input_buffer[p] >= 0x20 && input_buffer[p] <= 0x3F) ++p;
    }
    if (p >= input_len || input_buffer[p] < 0x40 || input_buffer[p] > 0x7E) return false;
    input_pos = p + 1;
    return true;
}

}   // namespace

int console_read_key(bool echo) {
    std::fflush(stdout);
    enter_raw_mode();
    for (;;) {
        int c = next_byte();
        if (c < 0) return KEY_END_OF_INPUT;
        if (c == KEY_ESCAPE && raw_active && skip_terminal_sequence()) continue;
        if (c == 10) c = KEY_ENTER;
        if (c == 127) c = KEY_BACKSPACE;
        if (echo && c >= 32 && c <= 126) {
            console_write_char(static_cast<char>(c));
            std::fflush(stdout);
        }
        return c;
    }
}

int console_read_line(std::string& line) {
    std::fflush(stdout);
    console_restore();   // the terminal edits and echoes the line itself
    line.clear();
    bool got_any = false;
    for (;;) {
        int c = next_byte();
        if (c < 0) return got_any ? 0 : -1;
        got_any = true;
        if (c == 10) return 0;
        if (c == 13) {
            if (input_pos < input_len) {
                if (input_buffer[input_pos] == 10) ++input_pos;
            } else if (!isatty(0)) {
                pending_line_feed = true;
            }
            return 0;
        }
        if (line.size() < LINE_LIMIT) line.push_back(static_cast<char>(c));
    }
}

void console_write_char(char c) { std::fputc(static_cast<unsigned char>(c), stdout); }

void console_clear_screen() {
    if (!isatty(1)) return;
    std::fputs("\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
}

void console_restore() {
    // async-signal-safe: called from the signal handlers too
    if (raw_active && have_saved_modes) {
        tcsetattr(0, TCSANOW, &saved_modes);
        raw_active = 0;
    }
}

void console_reset_for_tests() {
    input_pos = input_len = 0;
    pending_line_feed = false;
}
