// Pictures through the public library: a reader over a path, bytes or a
// Python file object, rows and whole pictures as numpy arrays, the fields
// as dicts with the keys of qlxinfo -json, and the writer back.  Status
// codes become qlx.QlxError (OSError for the file system's own failures);
// the GIL is released while the library decodes and encodes.
#include "python/src/pictures.h"

#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "include/qlx/qlx.h"

namespace py = pybind11;

namespace {

// The Python class qlx.QlxError, made when the module is loaded.
PyObject* qlx_error_class = nullptr;

// A failure of the library on its way to Python.
struct QlxFailure {
    int code;
    std::string message;
};

// Prefers the library's detailed text and falls back to qlx_strerror when it is null or empty. The
// text is copied into the exception before the throw: the Reader's constructor frees its handle
// while the exception is on its way, and the detail may belong to that handle.
[[noreturn]] void fail(int code, const char* detail) {
    std::string message = detail != nullptr && *detail != '\0' ? detail : qlx_strerror(code);
    throw QlxFailure{code, message};
}

// Python builds the exception from errno, so the number picks the subclass: ENOENT arrives as
// FileNotFoundError, EISDIR as IsADirectoryError. The error is passed in as a value because errno
// may have changed since the failing call.
[[noreturn]] void fail_os(int error, const std::string& name) {
    errno = error;
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, name.c_str());
    throw py::error_already_set();
}

// ---- sources ----------------------------------------------------------

// A Python file object read through the library's callbacks; a Python
// exception raised inside them is kept and raised again after the call.
struct PyStream {
    // Holds a reference, so the file object lives as long as the library may call back into it.
    py::object file;
    std::exception_ptr error;
};

// Called by the library while the GIL is released, so it takes the GIL before touching any Python
// object. No exception may leave it, since it would unwind through the library: it is stored in
// error and -1 returned, and the caller raises it again once the library is back. A short read is
// passed on as its length, and empty bytes give 0.
int64_t stream_read(void* user, void* buffer, size_t size) {
    auto* s = static_cast<PyStream*>(user);
    py::gil_scoped_acquire locked;
    try {
        py::object chunk = s->file.attr("read")(size);
        char* data = nullptr;
        Py_ssize_t length = 0;
        // Anything but bytes, such as the str of a file opened in text mode, fails here with
        // TypeError.
        if (PyBytes_AsStringAndSize(chunk.ptr(), &data, &length) != 0) throw py::error_already_set();
        // Must come before the copy: the buffer has room for size bytes, and a Python read() is
        // free to return more.
        if (size_t(length) > size) throw py::value_error("read() returned more bytes than asked for");
        std::memcpy(buffer, data, size_t(length));
        return length;
    } catch (...) {
        s->error = std::current_exception();
        return -1;
    }
}

int64_t stream_seek(void* user, int64_t offset, int whence) {
    auto* s = static_cast<PyStream*>(user);
    py::gil_scoped_acquire locked;
    try {
        // The offset and whence go to Python unchanged, and the answer is what seek() returns, by
        // Python's convention the new absolute position.
        return s->file.attr("seek")(offset, whence).cast<int64_t>();
    } catch (...) {
        s->error = std::current_exception();
        return -1;
    }
}

int64_t stream_write(void* user, const void* buffer, size_t size) {
    auto* s = static_cast<PyStream*>(user);
    py::gil_scoped_acquire locked;
    try {
        // The view wraps the library's buffer without copying it and is good only during this
        // call, so a file object that keeps the data must take its own copy.
        s->file.attr("write")(py::memoryview::from_memory(buffer, py::ssize_t(size)));
        return int64_t(size);
    } catch (...) {
        s->error = std::current_exception();
        return -1;
    }
}

// Having a seek method is not enough: pipes and sockets wrapped as files have one that raises. A
// seekable() that raises, as on a closed file, counts as no. The Reader then passes a null seek
// callback.
bool is_seekable(const py::object& file) {
    if (!py::hasattr(file, "seekable") || !py::hasattr(file, "seek")) return false;
    try {
        return file.attr("seekable")().cast<bool>();
    } catch (py::error_already_set&) {
        return false;
    }
}

// ---- arrays -----------------------------------------------------------

// An array of rows x width pixels of a format for a picture of a kind.
py::array rows_array(int kind, int format, size_t rows, size_t width) {
    const auto r = py::ssize_t(rows), w = py::ssize_t(width);
    // QLX_OWN keeps the picture's own layout; the other formats decide the shape whatever the kind
    // is. A 32-bit picture of 10 x 20 asked for as QLX_RGB8 gives (10, 20, 3), and as grey (10,
    // 20).
    const int shape_kind = format == QLX_OWN     ? kind
                           : format == QLX_RGB8  ? QLX_KIND_RGB24
                           : format == QLX_RGBA8 ? QLX_KIND_RGBA32
                                                 : QLX_KIND_GREY;
    switch (shape_kind) {
        case QLX_KIND_RGB555:
            // The dtype names the byte order, so the two-byte pixels are read as little-endian on
            // any host.
            return py::array(py::dtype("<u2"), {r, w});
        case QLX_KIND_RGB24:
            return py::array_t<uint8_t>({r, w, py::ssize_t(3)});
        case QLX_KIND_RGBA32:
            return py::array_t<uint8_t>({r, w, py::ssize_t(4)});
        default:
            return py::array_t<uint8_t>({r, w});
    }
}

// The copy takes qlx_rgba as four adjacent bytes, one entry a row of the array. The result owns
// its memory and outlives the reader.
py::array rgba_array(const qlx_rgba* colours, size_t count) {
    py::array_t<uint8_t> out({py::ssize_t(count), py::ssize_t(4)});
    std::memcpy(out.mutable_data(), colours, count * 4);
    return out;
}

// The search for the NUL stops at width, so a field filled to its last byte without one is not
// read past its end.
std::string text_of(const char* text, size_t width) { return std::string(text, strnlen(text, width)); }

// Latin-1 gives every byte a character, so text of an unknown encoding cannot fail to decode, and
// field_bytes turns it back into the same bytes.
py::str latin1(const std::string& bytes) {
    return py::reinterpret_steal<py::str>(PyUnicode_DecodeLatin1(bytes.data(), py::ssize_t(bytes.size()), nullptr));
}

// ---- the reader -------------------------------------------------------

class Reader {
public:
    // A constructor that throws runs no destructor: what open took is
    // given back here.
    explicit Reader(const py::object& source) {
        try {
            open(source);
        } catch (...) {
            release();
            throw;
        }
    }
    ~Reader() { release(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Refuses while another thread is inside the library with this handle, as freeing it then
    // would pull it from under the running call.
    void close() {
        claim();
        release();
    }

    // Shared by the failed constructor, close and the destructor. The reader goes before the file
    // it reads from, and both pointers are cleared so that the destructor after a close() does not
    // close the file twice.
    void release() {
        qlx_reader_free(reader_);
        reader_ = nullptr;
        if (file_ != nullptr) std::fclose(file_);
        file_ = nullptr;
    }

    int kind() const { return open_info().kind; }
    uint32_t rows_left() const { return open_info().height - rows_read_; }

private:
    void open(const py::object& source) {
        // The handle is made first, so that the failures after it can ask it for their message.
        check(qlx_reader_new(&reader_));
        int rc;
        if (py::isinstance<py::bytes>(source) || py::isinstance<py::bytearray>(source) ||
            py::isinstance<py::memoryview>(source)) {
            buffer_ = py::buffer(source).request();
            // The library gets a pointer and a length, so the items must lie side by side. A
            // memoryview sliced with [::2] over bytes has stride 2 against item size 1 and is
            // refused.
            if (buffer_.ndim != 1 || buffer_.strides[0] != buffer_.itemsize)
                throw py::value_error("the picture's bytes are one contiguous run");
            keep_ = source;
            py::gil_scoped_release unlocked;
            // The length is in bytes, not items: a memoryview of 100 two-byte items passes 200.
            rc = qlx_reader_open_memory(reader_, buffer_.ptr, size_t(buffer_.size * buffer_.itemsize));
        } else if (py::hasattr(source, "read")) {
            // On the heap, so the address handed to the library as its user pointer stays the same
            // for the reader's life.
            stream_ = std::make_unique<PyStream>();
            stream_->file = source;
            const qlx_seek_fn seek = is_seekable(source) ? stream_seek : nullptr;
            // Opening already reads through the callbacks, and they take the GIL themselves. The
            // release lasts to the end of this branch, so the checks below run with the GIL held
            // again, as raising needs it.
            py::gil_scoped_release unlocked;
            rc = qlx_reader_open_callbacks(reader_, stream_read, seek, stream_.get());
        } else {
            // os.fsencode accepts str, bytes and path objects and raises TypeError for the rest,
            // so an unsuitable source is reported here.
            const std::string path = py::module_::import("os").attr("fsencode")(source).cast<std::string>();
            file_ = std::fopen(path.c_str(), "rb");
            if (file_ == nullptr) fail_os(errno, path);
            struct stat st;
            // On Linux fopen opens a directory for reading without complaint, and only a later
            // read would fail. Testing here gives IsADirectoryError instead of a library error.
            // The open file is closed by the constructor's release().
            if (fstat(fileno(file_), &st) == 0 && S_ISDIR(st.st_mode)) fail_os(EISDIR, path);
            py::gil_scoped_release unlocked;
            rc = qlx_reader_open_file(reader_, file_);
        }
        check(rc);
        // info_ is only borrowed: the pointer is never freed here and is used only while reader_
        // is set.
        check(qlx_reader_info(reader_, &info_));
    }

public:
    // The rows not read yet, all at once.
    py::array decode(int format) {
        // Taken before anything else, so that the row count and the size of the array cannot
        // change through another thread once the GIL is released.
        const Busy busy(*this);
        const qlx_info& info = open_info();
        // Sized by the rows left, not the full height: after read_rows took 30 of 100 rows, the
        // array has 70.
        py::array out = rows_array(info.kind, format, rows_left(), info.width);
        size_t size = size_t(out.nbytes());
        int rc;
        {
            py::gil_scoped_release unlocked;
            rc = qlx_decode_image(reader_, format, out.mutable_data(), size);
        }
        check(rc);
        // Reached only on success. From here rows_left is 0 and read_rows returns None.
        rows_read_ = info.height;
        return out;
    }

    // The next n rows (fewer at the end), None after the last.
    py::object read_rows(size_t n, int format) {
        const Busy busy(*this);
        const qlx_info& info = open_info();
        // With 30 rows left, a request for 100 gives an array of 30, so the loop never asks the
        // library for a row past the end.
        const size_t rows = std::min<size_t>(n, rows_left());
        // A request for 0 rows gives None too, even with rows left, so a caller looping until None
        // should ask for at least 1.
        if (rows == 0) return py::none();
        size_t row_size = 0;
        check(qlx_row_size(reader_, format, &row_size));
        py::array out = rows_array(info.kind, format, rows, info.width);
        auto* at = static_cast<uint8_t*>(out.mutable_data());
        int rc = QLX_OK;
        {
            py::gil_scoped_release unlocked;
            // One GIL release covers the whole batch rather than one for each row. The loop stops
            // at the first failure and keeps its code for the check below.
            for (size_t y = 0; y < rows && rc == QLX_OK; ++y)
                rc = qlx_read_row(reader_, format, at + y * row_size, row_size);
        }
        check(rc);
        rows_read_ += uint32_t(rows);
        return out;
    }

    py::object palette() const {
        const qlx_info& info = open_info();
        if (info.palette == nullptr) return py::none();
        // Counted from index 0, so the entries below the origin are included and a pixel value can
        // index the array directly. An origin of 16 with 32 entries gives 48 rows, and the count
        // is capped at 256. The color_map of info() holds the stored entries alone.
        const size_t count = std::min<size_t>(256, size_t(info.color_map_origin) + info.color_map_length);
        return rgba_array(info.palette, count);
    }

    py::object stamp() const {
        const qlx_info& info = open_info();
        const qlx_fields& f = *info.fields;
        // A stamp may be recorded without pixels to show. It gives None here, while info() still
        // reports its width and height.
        if (!f.has_stamp || f.stamp_pixels == nullptr) return py::none();
        py::array out = rows_array(info.kind, QLX_OWN, f.stamp_height, f.stamp_width);
        std::memcpy(out.mutable_data(), f.stamp_pixels, size_t(out.nbytes()));
        return out;
    }

    // Builds a fresh dict on each call from what the library gathered, reading no pixel rows. The
    // keys for the image id, extension area, developer directory, colour correction and header are
    // those fill_fields and write_picture look up, so the dict can be passed back to write.
    // Sections the picture lacks are None, which item() takes as absent.
    py::dict info() const {
        const qlx_info& i = open_info();
        const qlx_fields& f = *i.fields;
        py::dict header;
        header["id_length"] = f.image_id_size;
        // A mapped picture counts as having a map even when its length is 0.
        header["color_map_type"] = i.color_map_length > 0 || i.kind == QLX_KIND_MAPPED ? 1 : 0;
        header["image_type"] = i.image_type;
        header["color_map_origin"] = i.color_map_origin;
        header["color_map_length"] = i.color_map_length;
        header["color_map_entry_size"] = i.color_map_entry_size;
        header["x_origin"] = i.x_origin;
        header["y_origin"] = i.y_origin;
        header["width"] = i.width;
        header["height"] = i.height;
        header["pixel_depth"] = i.pixel_depth;
        // Puts the byte together again from its parsed parts: corner bit 0 becomes 0x10 and corner
        // bit 1 becomes 0x20. With 8 attribute bits and corner 2 the value is 8 + 32 = 40.
        header["image_descriptor"] =
            i.attribute_bits | ((i.corner & 1) != 0 ? 0x10u : 0u) | ((i.corner & 2) != 0 ? 0x20u : 0u);
        py::dict d;
        d["format"] = i.format_version == 2 ? "2.0" : "old";
        d["header"] = header;
        d["image_id"] = py::bytes(reinterpret_cast<const char*>(f.image_id), f.image_id_size);
        d["color_map"] = i.color_map_length > 0 ? py::object(rgba_array(i.color_map, i.color_map_length)) : py::none();
        d["alpha_used"] = bool(i.alpha_used);
        d["extension_area"] = f.has_extension ? py::object(extension(f)) : py::none();
        // A directory without blocks gives an empty list and no directory gives None. fill_fields
        // keeps the two apart in the same way, as an empty list still sets
        // has_developer_directory.
        if (f.has_developer_directory || f.developer_count > 0) {
            py::list blocks;
            for (size_t k = 0; k < f.developer_count; ++k) {
                const qlx_developer_block& b = f.developer_blocks[k];
                py::dict block;
                block["tag"] = b.tag;
                block["data"] = py::bytes(reinterpret_cast<const char*>(b.data), b.size);
                blocks.append(block);
            }
            d["developer_directory"] = blocks;
        } else {
            d["developer_directory"] = py::none();
        }
        if (f.color_correction != nullptr) {
            py::array_t<uint16_t> table({py::ssize_t(256), py::ssize_t(4)});
            std::memcpy(table.mutable_data(), f.color_correction, 1024 * sizeof(uint16_t));
            d["color_correction_table"] = table;
        } else {
            d["color_correction_table"] = py::none();
        }
        if (f.has_stamp) {
            py::dict st;
            st["width"] = f.stamp_width;
            st["height"] = f.stamp_height;
            d["postage_stamp"] = st;
        } else {
            d["postage_stamp"] = py::none();
        }
        d["scan_line_table"] = bool(f.has_scan_line_table);
        py::list notices;
        size_t count = 0;
        if (qlx_reader_notice_count(reader_, &count) == QLX_OK) {
            for (size_t k = 0; k < count; ++k) {
                int code = 0;
                const char* text = nullptr;
                // A notice the library will not give is left out, and one without text becomes an
                // empty string, so gathering notices never makes info() fail.
                if (qlx_reader_notice(reader_, k, &code, &text) == QLX_OK) notices.append(text ? text : "");
            }
        }
        d["notices"] = notices;
        return d;
    }

private:
    const qlx_info& open_info() const {
        // release() clears reader_ but leaves info_ pointing at what it was, so the test of
        // reader_ is what stops use after close().
        if (reader_ == nullptr || info_ == nullptr) throw py::value_error("the picture is closed");
        return *info_;
    }

    static py::dict extension(const qlx_fields& f) {
        py::dict e;
        e["author_name"] = latin1(text_of(f.author, sizeof f.author));
        py::list comments;
        for (const auto& line : f.comments) comments.append(latin1(text_of(line, sizeof line)));
        e["author_comments"] = comments;
        py::dict date;
        date["month"] = f.date_month;
        date["day"] = f.date_day;
        date["year"] = f.date_year;
        date["hour"] = f.date_hour;
        date["minute"] = f.date_minute;
        date["second"] = f.date_second;
        e["date_time"] = date;
        e["job_name"] = latin1(text_of(f.job, sizeof f.job));
        py::dict job;
        job["hours"] = f.job_hours;
        job["minutes"] = f.job_minutes;
        job["seconds"] = f.job_seconds;
        e["job_time"] = job;
        e["software_id"] = latin1(text_of(f.software_id, sizeof f.software_id));
        e["software_version"] = f.software_version;
        // An unset letter is shown as a space, the same value fill_fields stores for an empty
        // string.
        e["version_letter"] = latin1(f.software_letter == '\0' ? std::string(" ") : std::string(1, f.software_letter));
        e["key_color"] = f.key_color;
        e["aspect_numerator"] = f.aspect_numerator;
        e["aspect_denominator"] = f.aspect_denominator;
        e["gamma_numerator"] = f.gamma_numerator;
        e["gamma_denominator"] = f.gamma_denominator;
        e["alpha_attributes"] = f.alpha_attributes;
        return e;
    }

    // Needs the GIL held, since it may raise. An exception kept by a callback goes before the
    // status code: the code only tells that the callback returned -1, the exception tells why. It
    // is cleared first, so that a later call does not raise it again.
    void check(int rc) {
        if (stream_ && stream_->error) {
            std::exception_ptr e = stream_->error;
            stream_->error = nullptr;
            std::rethrow_exception(e);
        }
        if (rc != QLX_OK) fail(rc, reader_ ? qlx_reader_message(reader_) : nullptr);
    }

    qlx_reader* reader_ = nullptr;
    const qlx_info* info_ = nullptr;
    FILE* file_ = nullptr;
    py::object keep_;   // the bytes a memory reader reads
    // Keeps the buffer exported for the reader's life, which also stops Python from resizing a
    // bytearray while the library holds a pointer into it. Like keep_, it is let go by the
    // destructor, not by close().
    py::buffer_info buffer_;
    std::unique_ptr<PyStream> stream_;
    // Rows handed out so far. It does not pass the height, so the unsigned subtraction in
    // rows_left cannot wrap.
    uint32_t rows_read_ = 0;
    // Set while a call works without the GIL: the handle is one thread's
    // at a time (checked and set with the GIL held).
    bool busy_ = false;

    void claim() const {
        if (busy_) throw py::value_error("the picture is being read by another thread");
    }
    // Marks the reader as in use for one scope. If claim() throws, the constructor has not
    // finished and no destructor runs, so the refused thread leaves the other's flag set. The
    // methods declare it outside the block that releases the GIL, so the flag is cleared with the
    // GIL held.
    struct Busy {
        Reader& r;
        explicit Busy(Reader& reader) : r(reader) {
            r.claim();
            r.busy_ = true;
        }
        ~Busy() { r.busy_ = false; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
    };
};

// ---- the writer -------------------------------------------------------

// A value of a dict, or nothing.
std::optional<py::object> item(const py::object& d, const char* key) {
    // Something other than a dict counts as empty rather than as an error, so a section of the
    // wrong type is read as if it had no keys.
    if (d.is_none() || !py::isinstance<py::dict>(d)) return std::nullopt;
    py::dict dict = d.cast<py::dict>();
    // None means absent, which lets the None entries made by Reader::info pass through to the
    // writer as fields not given.
    if (!dict.contains(key) || dict[key].is_none()) return std::nullopt;
    return py::reinterpret_borrow<py::object>(dict[key]);
}

template <typename T>
T number(const py::object& d, const char* key, T fallback) {
    // A value the type cannot hold raises instead of being cut: 70000 for a uint16_t is an error,
    // not 4464.
    const std::optional<py::object> v = item(d, key);
    return v ? v->cast<T>() : fallback;
}

// Text is stored as Latin-1, the reverse of latin1(). A str with a character above U+00FF raises
// UnicodeEncodeError, and bytes are taken as they are.
std::string field_bytes(const py::object& value) {
    if (py::isinstance<py::str>(value)) {
        py::object encoded = py::reinterpret_steal<py::object>(PyUnicode_AsLatin1String(value.ptr()));
        if (!encoded) throw py::error_already_set();
        return encoded.cast<std::string>();
    }
    return value.cast<std::string>();
}

// The width counts the closing NUL, so a field of 41 bytes takes 40. Longer text is refused rather
// than cut, and an absent key leaves the field as it was initialised.
void put_text(char* target, size_t width, const py::object& d, const char* key) {
    const std::optional<py::object> v = item(d, key);
    if (!v) return;
    const std::string text = field_bytes(*v);
    if (text.size() >= width)
        throw py::value_error(std::string(key) + " holds at most " + std::to_string(width - 1) + " bytes");
    std::memcpy(target, text.data(), text.size());
    target[text.size()] = '\0';
}

// What the fields dict (the keys of Picture.info) gives, with the storage
// its pointers point into.
struct WriteFields {
    // Points into the members below, so the struct must stay where it is once filled: moving a
    // short std::string moves its characters too.
    qlx_fields fields;
    std::string image_id;
    std::vector<std::string> block_data;
    std::vector<qlx_developer_block> blocks;
    std::vector<uint16_t> color_correction;
    py::array stamp;
};

// Sets the defaults first and then overlays the keys that are given, so None leaves a plain set of
// fields. The header is not looked at here, as write_picture takes what it needs from it. Keys
// that neither of them looks up, such as notices, are ignored without an error.
void fill_fields(WriteFields& w, const py::object& given) {
    qlx_fields& f = w.fields;
    qlx_fields_init(&f);
    if (given.is_none()) return;
    if (!py::isinstance<py::dict>(given)) throw py::type_error("fields is a dict with the keys of Picture.info");
    if (const auto id = item(given, "image_id")) {
        w.image_id = field_bytes(*id);
        if (w.image_id.size() > 255) throw py::value_error("image_id holds at most 255 bytes");
        f.image_id = reinterpret_cast<const uint8_t*>(w.image_id.data());
        f.image_id_size = w.image_id.size();
    }
    if (const auto e = item(given, "extension_area")) {
        f.has_extension = 1;
        put_text(f.author, sizeof f.author, *e, "author_name");
        if (const auto comments = item(*e, "author_comments")) {
            const py::list lines = py::list(*comments);
            if (lines.size() > 4) throw py::value_error("author_comments holds at most 4 lines");
            for (size_t k = 0; k < lines.size(); ++k) {
                const std::string line = field_bytes(lines[k]);
                if (line.size() >= sizeof f.comments[k]) throw py::value_error("a comment line holds at most 80 bytes");
                std::memcpy(f.comments[k], line.data(), line.size());
            }
        }
        if (const auto date = item(*e, "date_time")) {
            f.date_month = number<uint16_t>(*date, "month", 0);
            f.date_day = number<uint16_t>(*date, "day", 0);
            f.date_year = number<uint16_t>(*date, "year", 0);
            f.date_hour = number<uint16_t>(*date, "hour", 0);
            f.date_minute = number<uint16_t>(*date, "minute", 0);
            f.date_second = number<uint16_t>(*date, "second", 0);
        }
        put_text(f.job, sizeof f.job, *e, "job_name");
        if (const auto job = item(*e, "job_time")) {
            f.job_hours = number<uint16_t>(*job, "hours", 0);
            f.job_minutes = number<uint16_t>(*job, "minutes", 0);
            f.job_seconds = number<uint16_t>(*job, "seconds", 0);
        }
        put_text(f.software_id, sizeof f.software_id, *e, "software_id");
        f.software_version = number<uint16_t>(*e, "software_version", 0);
        if (const auto letter = item(*e, "version_letter")) {
            const std::string l = field_bytes(*letter);
            if (l.size() > 1) throw py::value_error("version_letter is one character");
            // An empty string becomes a space, so the letter has a value whenever the key is
            // present.
            f.software_letter = l.empty() ? ' ' : l[0];
        }
        f.key_color = number<uint32_t>(*e, "key_color", 0);
        f.aspect_numerator = number<uint16_t>(*e, "aspect_numerator", 0);
        f.aspect_denominator = number<uint16_t>(*e, "aspect_denominator", 0);
        f.gamma_numerator = number<uint16_t>(*e, "gamma_numerator", 0);
        f.gamma_denominator = number<uint16_t>(*e, "gamma_denominator", 0);
        // Absent gives -1 rather than 0, so that it cannot be mistaken for a 0 the caller gave.
        f.alpha_attributes = number<int>(*e, "alpha_attributes", -1);
    }
    if (const auto dev = item(given, "developer_directory")) {
        f.has_developer_directory = 1;
        const py::list list = py::list(*dev);
        // Needed for correctness, not speed: each block points at the characters of its string in
        // block_data. Short strings keep them inside the string object, so a reallocation while
        // the vector grows would leave earlier blocks with dangling pointers.
        w.block_data.reserve(list.size());
        for (const py::handle entry : list) {
            const py::object e = py::reinterpret_borrow<py::object>(entry);
            // An entry without data becomes a block of 0 bytes, and one without a tag gets tag 0.
            w.block_data.push_back(field_bytes(item(e, "data").value_or(py::bytes(""))));
            w.blocks.push_back(qlx_developer_block{number<uint16_t>(e, "tag", 0), uint32_t(w.block_data.back().size()),
                                                   reinterpret_cast<const uint8_t*>(w.block_data.back().data())});
        }
        // Taken after the loop, because blocks has no reserved room and may move while it grows.
        f.developer_count = w.blocks.size();
        f.developer_blocks = w.blocks.data();
    }
    if (const auto cc = item(given, "color_correction_table")) {
        py::array_t<uint16_t, py::array::c_style | py::array::forcecast> table(*cc);
        // Counts the values and not the shape: a flat run of 1024 passes as well as 256 x 4, read
        // in row order.
        if (table.size() != 1024) throw py::value_error("color_correction_table holds 256 x 4 values");
        // Copied into w because table is gone at the end of this block, while the writer reads the
        // values later.
        w.color_correction.assign(table.data(), table.data() + 1024);
        f.color_correction = w.color_correction.data();
    }
}

void write_picture(const py::object& target, const py::array& given, const py::object& palette, bool rle,
                   bool bottom_up, bool old_format, const py::object& stamp, const py::object& fields) {
    qlx_write_options o;
    qlx_write_options_init(&o);
    // The kind follows from the array's shape and item type. An (H, W) uint8 array is grey without
    // a palette and mapped with one; (H, W) uint16 is 5-5-5; (H, W, 3) and (H, W, 4) uint8 are the
    // true-colour kinds. Signed and floating types are refused rather than converted.
    const py::dtype dt = given.dtype();
    if (given.ndim() == 2 && dt.kind() == 'u' && dt.itemsize() == 1) {
        o.kind = palette.is_none() ? QLX_KIND_GREY : QLX_KIND_MAPPED;
    } else if (given.ndim() == 2 && dt.kind() == 'u' && dt.itemsize() == 2) {
        o.kind = QLX_KIND_RGB555;
    } else if (given.ndim() == 3 && dt.kind() == 'u' && dt.itemsize() == 1 &&
               (given.shape(2) == 3 || given.shape(2) == 4)) {
        o.kind = given.shape(2) == 3 ? QLX_KIND_RGB24 : QLX_KIND_RGBA32;
    } else {
        throw py::type_error(
            "the pixels are (H, W) uint8 (grey, or indices with a palette), (H, W) uint16 (5-5-5),"
            " or (H, W, 3) / (H, W, 4) uint8");
    }
    if (given.shape(0) > 65535 || given.shape(1) > 65535) throw py::value_error("a side holds at most 65535 pixels");
    // The library takes one unbroken run of rows, so a slice such as a[:, ::2] or a transposed
    // array is packed into a new one here. The dtype is already checked, so the cast changes the
    // layout and byte order but not the values.
    const py::array pixels = o.kind == QLX_KIND_RGB555
                                 ? py::array(py::array_t<uint16_t, py::array::c_style | py::array::forcecast>(given))
                                 : py::array(py::array_t<uint8_t, py::array::c_style | py::array::forcecast>(given));
    o.height = uint32_t(given.shape(0));
    o.width = uint32_t(given.shape(1));
    std::vector<qlx_rgba> map;
    if (!palette.is_none()) {
        // Also reached by 5-5-5 and true-colour pixels given with a palette, which are refused
        // instead of dropping the palette silently.
        if (o.kind != QLX_KIND_MAPPED) throw py::value_error("a palette goes with (H, W) uint8 indices");
        py::array_t<uint8_t, py::array::c_style | py::array::forcecast> p(palette);
        if (p.ndim() != 2 || (p.shape(1) != 3 && p.shape(1) != 4) || p.shape(0) < 1 || p.shape(0) > 256)
            throw py::value_error("the palette is (N, 4) or (N, 3) uint8, N from 1 to 256");
        const size_t c = size_t(p.shape(1));
        for (py::ssize_t k = 0; k < p.shape(0); ++k) {
            const uint8_t* e = p.data(k, 0);
            // Three columns mean opaque colours: (10, 20, 30) becomes (10, 20, 30, 255).
            map.push_back(qlx_rgba{e[0], e[1], e[2], c == 4 ? e[3] : uint8_t(255)});
        }
        // Taken once the map has stopped growing. The vector lives to the end of the function,
        // past the writer's last use of it.
        o.color_map = map.data();
        o.color_map_length = uint32_t(map.size());
    }
    o.run_length = rle;
    o.bottom_up = bottom_up;
    o.format_2 = !old_format;
    WriteFields w;
    // Must run before the stamp is set below: it starts with qlx_fields_init, which would undo
    // stamp fields set earlier.
    fill_fields(w, fields);
    // Only the origins and the depth are used. Width, height and the rest come from the array and
    // the arguments, so the header of another picture can be passed along.
    if (const auto header = item(fields, "header")) {
        o.x_origin = number<uint16_t>(*header, "x_origin", 0);
        o.y_origin = number<uint16_t>(*header, "y_origin", 0);
        // the depth where the kind leaves a choice (a 15-bit picture stays 15-bit)
        const uint32_t depth = number<uint32_t>(*header, "pixel_depth", 0);
        const bool small = o.kind == QLX_KIND_MAPPED || o.kind == QLX_KIND_GREY;
        // A depth that does not fit the kind is ignored, not refused, and the default stays. A
        // grey picture with depth 4 keeps 4, while a 24 left from a true-colour header has no
        // effect on it.
        if ((small && depth >= 1 && depth <= 8) || (o.kind == QLX_KIND_RGB555 && (depth == 15 || depth == 16)))
            o.pixel_depth = depth;
    }
    // Tested before the array case, since True would otherwise be converted to an array. A bool
    // sets the option without giving pixels; an array supplies the stamp itself.
    if (py::isinstance<py::bool_>(stamp)) {
        o.stamp = stamp.cast<bool>();
    } else if (!stamp.is_none()) {
        const py::array s = o.kind == QLX_KIND_RGB555
                                ? py::array(py::array_t<uint16_t, py::array::c_style | py::array::forcecast>(stamp))
                                : py::array(py::array_t<uint8_t, py::array::c_style | py::array::forcecast>(stamp));
        // The stamp must have the pixels' layout: for (H, W, 3) pixels it is (h, w, 3). The number
        // of dimensions is compared first, so shape(2) is asked for only where it exists.
        if (s.ndim() != pixels.ndim() || (s.ndim() == 3 && s.shape(2) != pixels.shape(2)) || s.shape(0) > 255 ||
            s.shape(1) > 255)
            throw py::value_error("the stamp is an array of the pixels' kind, at most 255 x 255");
        // Holds the array for the writer, as stamp_pixels points into it and s ends with this
        // block.
        w.stamp = s;
        w.fields.stamp_width = uint32_t(s.shape(1));
        w.fields.stamp_height = uint32_t(s.shape(0));
        w.fields.stamp_pixels = static_cast<const uint8_t*>(s.data());
        o.stamp = 1;
    } else {
        o.stamp = 0;
    }
    o.fields = &w.fields;

    qlx_writer* writer = nullptr;
    PyStream stream;
    // A str or bytes is a path; any other object with a write method is written as a stream. Path
    // objects have no method of that name, so they go through os.fsencode.
    const bool to_file =
        !py::isinstance<py::str>(target) && !py::isinstance<py::bytes>(target) && py::hasattr(target, "write");
    std::string path;
    if (!to_file) path = py::module_::import("os").attr("fsencode")(target).cast<std::string>();
    stream.file = target;
    const size_t size = size_t(pixels.nbytes());
    int rc;
    int error = 0;
    std::string message;
    {
        // Opening, writing and finishing run as one chain without the GIL, each step only after
        // the one before it succeeded. stream_write takes the GIL back for its own calls.
        py::gil_scoped_release unlocked;
        // Cleared so that a value found afterwards was set during these calls and not by something
        // earlier.
        errno = 0;
        rc = to_file ? qlx_writer_open_callbacks(&writer, stream_write, &stream, &o)
                     : qlx_writer_open_path(&writer, path.c_str(), &o);
        if (rc == QLX_OK) rc = qlx_write_image(writer, pixels.data(), size);
        if (rc == QLX_OK) rc = qlx_writer_finish(writer);
        // Saved at once, because fetching the message, freeing the writer and taking the GIL back
        // may each change errno.
        error = errno;
        // Copied before the writer is freed. If opening failed and left no writer, the message
        // stays empty and fail() uses the text of the code.
        if (rc != QLX_OK && writer != nullptr) message = qlx_writer_message(writer);
        qlx_writer_free(writer);   // unfinished: no file left
    }
    // The file object's own exception goes first, as the status code would only report that a
    // write failed.
    if (stream.error) std::rethrow_exception(stream.error);
    if (rc == QLX_OK) return;
    // A path that cannot be opened or written becomes OSError with the system's reason and the
    // file name. Other failures, and these two without an errno, become QlxError.
    if (!to_file && (rc == QLX_ERR_CANNOT_OPEN || rc == QLX_ERR_WRITE) && error != 0) fail_os(error, path);
    fail(rc, message.c_str());
}

}   // namespace

// Makes the exception class first, then the translator that uses it, then the constants, the
// Reader and write. The class is written in Python source, which gives it attributes and a __str__
// of its own more simply than the C API.
void bind_pictures(py::module_& m) {
    py::dict ns;
    // The class body needs the builtins for ValueError and super.
    ns["__builtins__"] = py::module_::import("builtins");
    // Becomes the class's __module__, so tracebacks show qlx.QlxError and not the name of the
    // extension module.
    ns["__name__"] = "qlx";
    py::exec(R"(
class QlxError(ValueError):
    """A picture the library cannot read or write: its message and its code
    (the library's negative status code)."""

    def __init__(self, message, code):
        super().__init__(message, code)
        self.message = message
        self.code = code

    def __str__(self):
        return self.message
)",
             ns);
    py::object error_class = ns["QlxError"];
    // This extra reference is never given back, so the raw pointer stays good even if the module's
    // attribute is replaced or deleted.
    error_class.inc_ref();
    qlx_error_class = error_class.ptr();
    m.attr("QlxError") = error_class;
    // pybind11's translator type takes the pointer by value
    py::register_exception_translator([](std::exception_ptr p) {   // NOLINT(performance-unnecessary-value-param)
        // Only QlxFailure is handled. Any other exception leaves the lambda again, and pybind11
        // offers it to the next translator.
        try {
            if (p) std::rethrow_exception(p);
        } catch (const QlxFailure& f) {
            // The instance is built by calling the class, so that its __init__ sets message and
            // code before it is raised.
            py::object instance = py::reinterpret_borrow<py::object>(qlx_error_class)(f.message, f.code);
            PyErr_SetObject(qlx_error_class, instance.ptr());
        }
    });

    m.attr("KIND_MAPPED") = int(QLX_KIND_MAPPED);
    m.attr("KIND_GREY") = int(QLX_KIND_GREY);
    m.attr("KIND_RGB555") = int(QLX_KIND_RGB555);
    m.attr("KIND_RGB24") = int(QLX_KIND_RGB24);
    m.attr("KIND_RGBA32") = int(QLX_KIND_RGBA32);
    m.attr("FORMAT_OWN") = int(QLX_OWN);
    m.attr("FORMAT_RGB8") = int(QLX_RGB8);
    m.attr("FORMAT_RGBA8") = int(QLX_RGBA8);
    m.attr("FORMAT_GREY8") = int(QLX_GREY8);
    m.def("library_version", &qlx_version, "The version of the QLX library the module runs on.");
    m.def("strerror", &qlx_strerror, py::arg("code"), "The library's text of a status code.");

    // The methods hold the GIL on entry, which is what makes the plain busy_ flag enough to keep
    // two threads off one handle.
    py::class_<Reader>(m, "Reader", "An open QLX picture (the machinery of qlx.read and qlx.open).")
        .def(py::init<const py::object&>(), py::arg("source"))
        .def("close", &Reader::close)
        .def_property_readonly("kind", &Reader::kind)
        .def_property_readonly("rows_left", &Reader::rows_left)
        .def("info", &Reader::info)
        .def("palette", &Reader::palette)
        .def("stamp", &Reader::stamp)
        .def("decode", &Reader::decode, py::arg("format"))
        .def("read_rows", &Reader::read_rows, py::arg("n"), py::arg("format"));

    // No argument has a default here, so the caller must supply all eight, with None for a
    // palette, stamp or fields not wanted.
    m.def("write", &write_picture, py::arg("target"), py::arg("pixels"), py::arg("palette"), py::arg("rle"),
          py::arg("bottom_up"), py::arg("old_format"), py::arg("stamp"), py::arg("fields"),
          "Writes pixels as a QLX picture (the machinery of qlx.write).");
}
