# The two commands a new user needs: `make run` and `make test`.

BUILD_DIR ?= build
SAN_DIR   ?= build-san
SANITIZE  ?=
ARGS      ?= examples/sample.html
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)

ifneq ($(SANITIZE),)
BUILD_DIR := $(SAN_DIR)
endif

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@./scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSANITIZE=$(SANITIZE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@./$(BUILD_DIR)/sivo $(ARGS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	@./bench/run $(BUILD_DIR)

clean:
	rm -rf build build-san
