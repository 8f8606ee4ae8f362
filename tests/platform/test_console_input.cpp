// Keys and lines from standard input when it is not a terminal: every byte a key, one shared buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/console.h"

namespace {

// Standard input (and, when asked, standard output) replaced for one test.
class ConsoleInput : public ::testing::Test {
protected:
    int saved_in = -1;
    // Also tells whether a capture is running: -1 means none.
    int saved_out = -1;
    // A second descriptor of the capture file, kept so it can be read while descriptor 1 still
    // writes to it.
    int out_fd = -1;

    void SetUp() override { saved_in = dup(0); }
    // Ends the capture first, so standard output comes back even when a failed assertion left the
    // test early. The reset follows the return of the real input, so no test bytes or end-of-input
    // state reach the next test.
    void TearDown() override {
        end_capture();
        dup2(saved_in, 0);
        close(saved_in);
        console_reset_for_tests();
    }

    // Standard input reads these bytes from a file (no pipe capacity limit).
    void feed(const std::string& bytes) {
        FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        // The bytes must leave stdio's buffer for the file before it is read through a bare
        // descriptor.
        ASSERT_EQ(std::fflush(f), 0);
        // The duplicate keeps the unnamed temporary file alive after fclose.
        const int fd = dup(fileno(f));
        std::fclose(f);
        // Writing left the shared file position at the end, where the first read would find end of
        // input at once.
        ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
        dup2(fd, 0);
        close(fd);
        // Drops what the console reader still holds from an earlier input, so feed can be called
        // several times in one test.
        console_reset_for_tests();
    }

    // Standard input from a pipe whose write end the test keeps.
    int feed_pipe() {
        // Returns the write end, or -1 on failure. The caller must close it before expecting end
        // of input, since a read from an empty pipe waits while a writer is open.
        int p[2];
        if (pipe(p) != 0) return -1;
        dup2(p[0], 0);
        close(p[0]);
        console_reset_for_tests();
        return p[1];
    }

    void begin_capture() {
        // Text printed earlier goes to the real output first; otherwise it would land in the
        // capture file.
        std::fflush(stdout);
        saved_out = dup(1);
        FILE* f = std::tmpfile();
        out_fd = dup(fileno(f));
        std::fclose(f);
        dup2(out_fd, 1);
    }

    // What reached standard output's file so far, without flushing it.
    std::string written_so_far() const {
        std::string s;
        char buf[4096];
        ssize_t n;
        off_t at = 0;
        // pread takes its own position and leaves alone the one that out_fd shares with descriptor
        // 1, so later output still goes to the end of the file.
        while ((n = pread(out_fd, buf, sizeof buf, at)) > 0) {
            s.append(buf, static_cast<size_t>(n));
            at += n;
        }
        return s;
    }

    std::string end_capture() {
        // Makes a second call harmless: TearDown calls this even when the test has already ended
        // its capture.
        if (saved_out < 0) return "";
        // The flush must come before the file is read and descriptor 1 is switched back, or
        // buffered text would miss the capture and reach the real output.
        std::fflush(stdout);
        std::string s = written_so_far();
        dup2(saved_out, 1);
        close(saved_out);
        close(out_fd);
        saved_out = out_fd = -1;
        return s;
    }

    // Makes exactly count reads. End of input counts as a key, so asking for more keys than there
    // are bytes is fine.
    std::vector<int> read_keys(size_t count, bool echo = false) {
        std::vector<int> keys;
        for (size_t i = 0; i < count; ++i) keys.push_back(console_read_key(echo));
        return keys;
    }
};

struct KeyCase {
    const char* what;
    std::string input;
    std::vector<int> keys;   // read one more than the input holds: ends with KEY_END_OF_INPUT
};

// The length of each expected list sets how many reads are made. Bytes of 128 and more must come
// out positive, such as 200 for C8, so they can't be mistaken for a negative code.
TEST_F(ConsoleInput, KeysAreNormalisedAndEndOfInputIsReported) {
    const std::vector<KeyCase> cases = {
        {"carriage return is Enter", "\r", {KEY_ENTER, KEY_END_OF_INPUT}},
        {"line feed is Enter", "\n", {KEY_ENTER, KEY_END_OF_INPUT}},
        {"CR LF is two Enters", "\r\n", {KEY_ENTER, KEY_ENTER, KEY_END_OF_INPUT}},
        {"backspace 8", "\x08", {KEY_BACKSPACE, KEY_END_OF_INPUT}},
        {"delete 127 is Backspace", "\x7f", {KEY_BACKSPACE, KEY_END_OF_INPUT}},
        {"escape", "\x1b", {KEY_ESCAPE, KEY_END_OF_INPUT}},
        {"ctrl-c is a key, not a signal", "\x03", {KEY_CTRL_C, KEY_END_OF_INPUT}},
        {"empty input", "", {KEY_END_OF_INPUT, KEY_END_OF_INPUT}},
        {"high bytes come through unsigned", std::string("\xc8\xff\x00", 3), {200, 255, 0, KEY_END_OF_INPUT}},
        {"escape sequences are plain bytes off a terminal", "\x1b[A", {KEY_ESCAPE, '[', 'A', KEY_END_OF_INPUT}},
        {"end of input stays ended", "y", {'y', KEY_END_OF_INPUT, KEY_END_OF_INPUT, KEY_END_OF_INPUT}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        feed(c.input);
        EXPECT_EQ(read_keys(c.keys.size()), c.keys);
    }
}

TEST_F(ConsoleInput, EchoWritesOnlyPrintableKeys) {
    // The explicit length of 14 keeps the zero byte, at which a plain literal would be cut. The
    // 15th read then gets the end of input.
    feed(std::string("a Z~\r\n\x7f\x08\x1b\x03\x1f\xc8\x00}", 14));
    begin_capture();
    const std::vector<int> keys = read_keys(15, true);
    // Ended before the checks, so that a failure report goes to the real output and not into the
    // capture file.
    const std::string echoed = end_capture();
    EXPECT_EQ(echoed, "a Z~}");
    // The plain numbers also fix the key codes: CR and LF both give 13, and 127 and 8 both give 8.
    EXPECT_EQ(keys, (std::vector<int>{'a', ' ', 'Z', '~', 13, 13, 8, 8, 27, 3, 31, 200, 0, '}', KEY_END_OF_INPUT}));
}

TEST_F(ConsoleInput, NoEchoWithoutBeingAsked) {
    feed("abc");
    begin_capture();
    read_keys(3, false);
    EXPECT_EQ(end_capture(), "");
}

TEST_F(ConsoleInput, PendingOutputIsFlushedBeforeEachRead) {
    feed("kline\n");
    begin_capture();
    // Without a line end the prompt stays in stdio's buffer. As written_so_far doesn't flush, the
    // text can be in the file only if the console read flushed it.
    std::printf("Press a key: ");
    EXPECT_EQ(console_read_key(false), 'k');
    EXPECT_EQ(written_so_far(), "Press a key: ");
    std::printf("Name: ");
    std::string line;
    EXPECT_EQ(console_read_line(line), 0);
    // The line read must flush as well, although its bytes directly follow the key in the same
    // input.
    EXPECT_EQ(written_so_far(), "Press a key: Name: ");
    end_capture();
}

struct LineCase {
    const char* what;
    std::string input;
    std::vector<std::string> lines;   // then one read that returns -1
};

// Only CR followed by LF is one end. In "\n\r\n\n" the LF, the CR LF pair and the last LF end
// three empty lines.
TEST_F(ConsoleInput, LinesEndAtCrOrLfAndCrLfIsOneEnd) {
    const std::vector<LineCase> cases = {
        {"LF lines", "hello\nworld\n", {"hello", "world"}},
        {"CR LF lines", "one\r\ntwo\r\n", {"one", "two"}},
        {"CR lines", "one\rtwo\r", {"one", "two"}},
        {"LF CR is two ends", "a\n\rb\n", {"a", "", "b"}},
        {"empty lines", "\n\r\n\n", {"", "", ""}},
        {"last line without an end", "first\nlast", {"first", "last"}},
        {"spaces and high bytes kept", " a b \xe9\n", {" a b \xe9"}},
        {"nothing at all", "", {}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        feed(c.input);
        // Old text in the string shows that a read replaces it and doesn't append to it.
        std::string line = "stale";
        for (const std::string& expected : c.lines) {
            EXPECT_EQ(console_read_line(line), 0);
            EXPECT_EQ(line, expected);
        }
        // Set again so that the read at the end of input has something to clear.
        line = "stale";
        EXPECT_EQ(console_read_line(line), -1);
        EXPECT_EQ(line, "");
    }
}

TEST_F(ConsoleInput, LineAndKeyReadsShareOneBuffer) {
    // a file name answered on a line, then single keys: the bytes behind the
    // line must not be lost to the line read's buffering, and its LF must
    // not turn into an extra Enter
    feed("name.qlx\r\nyq\r\nsecond\nZ");
    std::string line;
    ASSERT_EQ(console_read_line(line), 0);
    EXPECT_EQ(line, "name.qlx");
    EXPECT_EQ(read_keys(3), (std::vector<int>{'y', 'q', KEY_ENTER}));
    // the LF of "q\r\n" is a key of its own: key reads take every byte
    EXPECT_EQ(console_read_key(false), KEY_ENTER);
    ASSERT_EQ(console_read_line(line), 0);
    EXPECT_EQ(line, "second");
    EXPECT_EQ(read_keys(2), (std::vector<int>{'Z', KEY_END_OF_INPUT}));
    // The end of input met by a key read holds for line reads too.
    EXPECT_EQ(console_read_line(line), -1);
}

// The first read must return at the CR, since waiting for an LF would hang on the open pipe. The
// reader therefore has to remember the CR and drop an LF that arrives later, even when a key read
// finds it.
TEST_F(ConsoleInput, CrLfSplitBetweenReadsIsStillOneLineEnd) {
    const int writer = feed_pipe();
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "one\r", 4), 4);
    std::string line;
    ASSERT_EQ(console_read_line(line), 0);   // the pipe held only "one\r"
    EXPECT_EQ(line, "one");
    ASSERT_EQ(write(writer, "\nz\r", 3), 3);
    // Closed before the keys are read, because the third read has to meet the end of input.
    close(writer);
    EXPECT_EQ(read_keys(3), (std::vector<int>{'z', KEY_ENTER, KEY_END_OF_INPUT}));
}

TEST_F(ConsoleInput, LongLinesAreNotCutAtTheBufferSize) {
    const std::string long_name(40000, 'n');
    // The k behind the line shows that a line needing many bytes doesn't swallow what follows it.
    feed(long_name + "\n" + "k");
    std::string line;
    ASSERT_EQ(console_read_line(line), 0);
    EXPECT_EQ(line, long_name);
    EXPECT_EQ(console_read_key(false), 'k');
}

TEST_F(ConsoleInput, AnOverlongLineIsCappedAndItsRestDropped) {
    // Of the 200000 characters the first 65536 are kept and the other 134464 are dropped up to the
    // LF, so the next read starts at "next" and not in the middle of the long line.
    feed(std::string(200000, 'x') + "\nnext\n");
    std::string line;
    ASSERT_EQ(console_read_line(line), 0);
    EXPECT_EQ(line, std::string(65536, 'x'));
    ASSERT_EQ(console_read_line(line), 0);
    EXPECT_EQ(line, "next");
}

TEST_F(ConsoleInput, ResetDropsBufferedBytes) {
    feed("abc");
    EXPECT_EQ(console_read_key(false), 'a');   // "bc" now buffered
    // feed resets the reader. Without that, the next keys would be the b and c left from the first
    // input.
    feed("xyz");
    EXPECT_EQ(read_keys(4), (std::vector<int>{'x', 'y', 'z', KEY_END_OF_INPUT}));
}

TEST_F(ConsoleInput, ScreenIsNotClearedOffATerminal) {
    // The capture makes standard output a file, so clearing and restoring must write nothing and
    // the Q stands alone.
    begin_capture();
    console_clear_screen();
    console_write_char('Q');
    console_restore();   // nothing to restore: harmless
    EXPECT_EQ(end_capture(), "Q");
}

}   // namespace
