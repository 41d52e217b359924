# The two commands of the README, on a fresh Debian 12 machine:
#   make run    install what is missing, build, run kiv on the bundled example
#   make test   install what is missing, build, run every test
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench fuzz install clean

all: build

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j$(JOBS)

run: build
	bash scripts/run-example $(BUILD)/kiv

test: build
	bash scripts/run-tests $(BUILD)

bench:
	bash bench/run

fuzz:
	bash scripts/fuzz $(FUZZ_SECONDS)

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD)
