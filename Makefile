# The two commands a new user needs: `make run` and `make test`.

BUILD_DIR ?= build
SAN_DIR   ?= build-san
TSAN_DIR  ?= build-tsan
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

ifneq ($(SANITIZE),)
BUILD_DIR := $(SAN_DIR)
endif

.PHONY: all deps configure build run test check test-sanitized test-thread test-fuzz-seeds bench clean \
	install uninstall deb

all: build

deps:
	@./scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSANITIZE=$(SANITIZE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@./$(BUILD_DIR)/sivo $(ARGS)

# Every test: the release build, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the tests of the modules that start threads
# under ThreadSanitizer, and every fuzz target over its seed corpus.
test: check test-sanitized test-thread test-fuzz-seeds

# The release build's tests only (quicker while working).
check: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-sanitized: deps
	@cmake -S . -B $(SAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSIVO_BENCH=OFF \
	  -DSANITIZE=address,undefined >/dev/null
	@cmake --build $(SAN_DIR) -j $(JOBS)
	@cd $(SAN_DIR) && ctest --output-on-failure -j $(JOBS)

# The tests of the modules that run threads (terminal, explorer, net, main)
# or whose objects threads share (selector),
# under ThreadSanitizer; the other modules' tests are not built there.
test-thread: deps
	@cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSIVO_BENCH=OFF \
	  -DSANITIZE=thread >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS)
	@cd $(TSAN_DIR) && ctest --output-on-failure -j $(JOBS)

test-fuzz-seeds: fuzz-build
	@cd $(FUZZ_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	@./bench/run $(BUILD_DIR)

clean:
	rm -rf build build-san build-tsan

# Only the program is built for installing, in the release configuration.
install: configure
	@cmake --build $(BUILD_DIR) --target sivo -j $(JOBS)
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/sivo" "$(DESTDIR)$(PREFIX)/share/man/man1/sivo.1"

# The Debian package, built from a copy of the tree so that nothing is written
# beside it: dpkg-buildpackage leaves its results in the copy's parent.
deb: deps
	@rm -rf $(DEB_DIR)
	@mkdir -p $(DEB_DIR)/sivo-$(VERSION)
	@tar -cf - --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./.cache \
	  --exclude=./fuzz/findings --exclude=./compile_commands.json . | tar -xf - -C $(DEB_DIR)/sivo-$(VERSION)
	@cd $(DEB_DIR)/sivo-$(VERSION) && dpkg-buildpackage -us -uc -b -j$(JOBS)
	@echo "make deb: $(DEB_DIR)/sivo_$(VERSION)_$$(dpkg --print-architecture).deb"

# Fuzzing: every target in fuzz/ for FUZZ_SECONDS each; findings are kept in
# fuzz/findings/<target>/ (not committed), the growing corpus in build-fuzz/corpus/.
FUZZ_DIR     ?= build-fuzz
FUZZ_SECONDS ?= 180

.PHONY: fuzz fuzz-build
fuzz-build: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSIVO_FUZZ=ON -DSIVO_TESTS=OFF -DSIVO_BENCH=OFF -DSANITIZE=address,undefined >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS)

fuzz: fuzz-build
	@./scripts/run-fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS)
