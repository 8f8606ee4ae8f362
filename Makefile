# The two set-up commands.  `make demo`: release build, then the suite's main
# job on generated sample pictures.  `make test`: test tools, build, all tests.
# Every build is configured through a preset of CMakePresets.json (release,
# sanitize, fuzz), which also makes warnings errors; BUILD names another
# folder for the release build.
BUILD ?= build
# Quiet output: progress and warnings only.
MAKEFLAGS += --no-print-directory
CMAKE_QUIET = --log-level=WARNING
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PEER_PACKAGES = libtiff-tools ghostscript giflib-tools python3-pil netpbm imagemagick groff-base man-db pngcheck \
	pkg-config python3-dev python3-numpy pybind11-dev python3-pytest python3-distributed
# The fuzz targets' compiler and its libFuzzer runtime.
FUZZ_PACKAGES = clang libclang-rt-14-dev
# Libraries the build itself needs (gravod writes its snapshots with libpng,
# qlxinfo its JSON output with the header-only nlohmann-json; PNG image data
# is compressed with libdeflate).
BUILD_PACKAGES = libpng-dev libdeflate-dev nlohmann-json3-dev

# Where `make install` puts the programs (bin/) and their manual pages
# (share/man/man1/, share/man/man7/qlx.7); DESTDIR, when given, is put before PREFIX.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all build build-deps debug demo test test-tools sanitize bench fuzz fuzz-build fuzz-tools fuzz-replay install install-only uninstall clean

all: build

build: build-deps
	cmake $(CMAKE_QUIET) --preset release -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)

# A debug build with the tests, in build-debug/.
debug: build-deps
	cmake $(CMAKE_QUIET) --preset debug
	cmake --build --preset debug -j $(JOBS)

# Installs the build's libraries when missing, the same way as the test tools.
build-deps:
	@bash tests/support/install_peers.sh $(BUILD_PACKAGES)

demo: build
	bash tests/support/run_demo.sh $(BUILD)

# Installs the decoders the tests check output files with, when running as
# root on a machine with apt-get; elsewhere the tests that need a missing one
# skip (or fail when REQUIRE_PEERS=1).
test-tools:
	@bash tests/support/install_peers.sh $(PEER_PACKAGES)

test: test-tools build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: build-deps test-tools
	cmake $(CMAKE_QUIET) --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

bench: build
	@bash tests/support/install_peers.sh hyperfine time strace netpbm imagemagick graphicsmagick libvips-tools giflib-tools python3-pil
	bash bench/run_all.sh $(BUILD)

# Every fuzz target (or those of FUZZ_TARGETS) for FUZZ_SECONDS (default 60),
# FUZZ_WORKERS processes each (default 1; "1 qlxinfo_fuzz=4" gives one
# target its own count), all at once, with clang (the fuzz preset,
# build-fuzz/); new coverage is merged into fuzz/corpus/.
# fuzz/README.md tells more.
fuzz: fuzz-tools
	bash tools/fuzz.sh $(FUZZ_TARGETS)

# The fuzz targets built (no campaign), as CI does.
fuzz-build: build-deps fuzz-tools
	cmake $(CMAKE_QUIET) --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

fuzz-tools:
	@bash tests/support/install_peers.sh $(FUZZ_PACKAGES)

# Every committed corpus input once through its target (also part of make test).
fuzz-replay: build
	cd $(BUILD) && ctest --output-on-failure -R FuzzReplay

INSTALL_BUILD = DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

install: build
	$(INSTALL_BUILD)

# The same without building first: installs the build folder as it is.
install-only:
	$(INSTALL_BUILD)

# Removes exactly the files that install puts under the same PREFIX and
# DESTDIR (the build's install_files.txt lists them), and nothing else.
uninstall:
	@test -f $(BUILD)/install_files.txt || cmake $(CMAKE_QUIET) --preset release -B $(BUILD)
	@bash tools/uninstall.sh $(BUILD)/install_files.txt "$(DESTDIR)$(PREFIX)"

clean:
	rm -rf $(BUILD) build-debug build-sanitize build-fuzz
