# The commands a new user needs: `make run`, `make check` (the release
# build's tests) and `make test` (every test).
#
# What the build prints goes to standard error, so that a target's own output
# (the program's for `make run`, the package's path for `make deb`) can be
# piped.

BUILD_DIR ?= build
SAN_DIR   ?= build-san
TSAN_DIR  ?= build-tsan
FUZZ_DIR  ?= build-fuzz
# Sanitizers to build and test with, e.g. address,undefined or thread.
SANITIZE  ?=
# Relative paths read as web addresses (a first segment is a host), so the
# sample is named by its absolute path.
ARGS      ?= $(CURDIR)/examples/sample.html
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
# Where `make install` puts bin/sivo and share/man/man1/sivo.1; DESTDIR, when
# given, is put in front of PREFIX (for staging and packaging).
PREFIX    ?= /usr/local
DESTDIR   ?=
# `make deb` builds from a copy of the tree here and leaves the packages here.
DEB_DIR   ?= build/deb
VERSION   := $(shell cat VERSION)

# A sanitized build has its own folder (build-tsan for thread, build-san for
# the others), keeps its debugging information and leaves the benchmarks out.
ifeq ($(SANITIZE),)
BUILD_TYPE := Release
BENCH      := ON
else
ifneq ($(findstring thread,$(SANITIZE)),)
BUILD_DIR  := $(TSAN_DIR)
else
BUILD_DIR  := $(SAN_DIR)
endif
BUILD_TYPE := RelWithDebInfo
BENCH      := OFF
endif

CONFIGURE := cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DSANITIZE=$(SANITIZE)

.PHONY: all deps deps-run deps-test configure configure-tests build run check test test-sanitized \
	test-thread test-fuzz-seeds bench clean install uninstall deb format format-check

all: build

# Packages: `run` is what building and running the program needs, `test` adds
# what the tests, fuzzers, benchmarks and packaging need.
deps-run:
	@./scripts/install-deps run

deps-test:
	@./scripts/install-deps test

deps: deps-test

# The program alone. A folder configured for the first time here has no test
# or benchmark programs (their libraries need not be installed); one that
# `make check` configured keeps them.
configure: deps-run
	@$(CONFIGURE) $(if $(wildcard $(BUILD_DIR)/CMakeCache.txt),,-DSIVO_TESTS=OFF -DSIVO_BENCH=OFF) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) --target sivo -j $(JOBS) >&2

run: build
	@./$(BUILD_DIR)/sivo $(ARGS)

# The program with its test programs, and the benchmarks outside sanitized builds.
configure-tests: deps-test
	@$(CONFIGURE) -DSIVO_TESTS=ON -DSIVO_BENCH=$(BENCH) >/dev/null

# The tests of one build: the release build, or with SANITIZE the sanitized one.
check: configure-tests
	@cmake --build $(BUILD_DIR) -j $(JOBS) >&2
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Every test: the release build, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the tests of the modules that start threads
# under ThreadSanitizer, and every fuzz target over its seed corpus. With
# SANITIZE, the tests of that sanitized build alone.
ifeq ($(SANITIZE),)
test: check test-sanitized test-thread test-fuzz-seeds
else
test: check
endif

test-sanitized:
	@$(MAKE) --no-print-directory check SANITIZE=address,undefined BUILD_DIR=$(SAN_DIR)

# Only the modules that run threads (terminal, explorer, net, main) or whose
# objects threads share (selector) have their tests built there.
test-thread:
	@$(MAKE) --no-print-directory check SANITIZE=thread BUILD_DIR=$(TSAN_DIR)

test-fuzz-seeds: fuzz-build
	@cd $(FUZZ_DIR) && ctest --output-on-failure -j $(JOBS)

bench: configure-tests
	@cmake --build $(BUILD_DIR) -j $(JOBS) >&2
	@./bench/run $(BUILD_DIR)

clean:
	rm -rf $(sort build $(BUILD_DIR) $(SAN_DIR) $(TSAN_DIR) $(FUZZ_DIR))

# The C++ files git tracks, as .clang-format lays them out: format-check lists
# the files that differ, format rewrites them.
format-check: deps-test
	@./scripts/check-format

format: deps-test
	@./scripts/check-format --fix

# Only the program is built for installing, in the release configuration.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/sivo" "$(DESTDIR)$(PREFIX)/share/man/man1/sivo.1"

# The Debian package, built from a copy of the tree so that nothing is written
# beside it: dpkg-buildpackage leaves its results in the copy's parent. The
# package's path is the one line on standard output.
deb: deps-test
	@rm -rf $(DEB_DIR)
	@mkdir -p $(DEB_DIR)/sivo-$(VERSION)
	@tar -cf - --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./.cache \
	  --exclude=./fuzz/findings --exclude=./compile_commands.json . | tar -xf - -C $(DEB_DIR)/sivo-$(VERSION)
	@cd $(DEB_DIR)/sivo-$(VERSION) && dpkg-buildpackage -us -uc -b -j$(JOBS) >&2
	@echo "$(DEB_DIR)/sivo_$(VERSION)_$$(dpkg --print-architecture).deb"

# Fuzzing: every target in fuzz/ for FUZZ_SECONDS each; findings are kept in
# fuzz/findings/<target>/ (not committed), the growing corpus in build-fuzz/corpus/.
FUZZ_SECONDS ?= 180

.PHONY: fuzz fuzz-build
fuzz-build: deps-test
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSIVO_FUZZ=ON -DSIVO_TESTS=OFF -DSIVO_BENCH=OFF -DSANITIZE=address,undefined >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) >&2

fuzz: fuzz-build
	@./scripts/run-fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS)
