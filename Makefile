# Nimbrel: `make run` installs what is missing, builds and starts the program;
# `make test` installs, builds and runs the whole suite (also under the sanitizers).
.PHONY: all deps build run test bench demo package format pot clean

BUILD_DIR ?= build
JOBS ?= $(shell nproc)

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Until the window exists, the command-line tool is the program to run.
run: build
	@$(BUILD_DIR)/bin/nimbrel-cli --help

test:
	@scripts/test.sh

bench:
	@if [ -x bench/run.sh ]; then bench/run.sh; else echo "make bench: not yet"; fi

# The whole road without internet: the site simulator and nginx with a small random image on
# loopback, the window pointed at them; both servers stop when the window closes or on Ctrl-C.
demo: build
	@BUILD_DIR=$(BUILD_DIR) scripts/demo.sh

# The Debian package ($(BUILD_DIR)/nimbrel_<version>_amd64.deb); install it with
# `sudo apt install ./$(BUILD_DIR)/nimbrel_*.deb`.
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

# Re-extract po/Nimbrel.pot from the sources and merge it into every po/<locale>.po.
pot:
	@scripts/update-po.sh

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	@rm -rf build build-asan build-tsan build-fuzz build-bench
