# Nimbrel: `make run` installs what is missing, builds and starts the program;
# `make test` installs, builds and runs the whole suite (also under the sanitizers).
.PHONY: all deps build run test bench demo package format pot screenshots clean windows windows-package

BUILD_DIR ?= build
JOBS ?= $(shell nproc)

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Starts the program on the user's display.
run: build
	@if [ -z "$$DISPLAY" ]; then echo "make run: DISPLAY is not set (run it on a desktop, or under xvfb-run)" >&2; exit 1; fi
	@$(BUILD_DIR)/bin/nimbrel

test:
	@scripts/test.sh

bench:
	@if [ -x bench/run.sh ]; then bench/run.sh $(ARGS); else echo "make bench: not yet"; fi

# The whole road without internet: the site simulator and nginx with a small random image on
# loopback, the window pointed at them; both servers stop when the window closes or on Ctrl-C.
demo: build
	@BUILD_DIR=$(BUILD_DIR) scripts/demo.sh

# The Debian package ($(BUILD_DIR)/nimbrel_<version>_amd64.deb); install it with
# `sudo apt install ./$(BUILD_DIR)/nimbrel_*.deb`.
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

# Pictures of the window (main window with a link, during a download and during a cancel, About,
# progress dialog, error box) in every language, under $(BUILD_DIR)/screenshots; each language on an
# Xvfb of its own with openbox.
SCREENSHOT_LOCALES = en_US de_DE fr_FR es_ES it_IT ja_JP zh_CN pt_BR ru_RU
screenshots: build
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target nimbrel-screenshots catalogues
	@for locale in $(SCREENSHOT_LOCALES); do \
		NIMBREL_WINDOW_MANAGER=openbox tests/gui/with-xvfb.sh $(BUILD_DIR)/bin/nimbrel-screenshots \
			$(BUILD_DIR)/screenshots $$locale $(BUILD_DIR)/res || exit 1; \
	done
	@ls $(BUILD_DIR)/screenshots/*.png

# Re-extract po/Nimbrel.pot from the sources and merge it into every po/<locale>.po.
pot:
	@scripts/update-po.sh

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

# The Windows x64 cross toolchain, Wine and NSIS, then FOX, OpenSSL, libcurl, htmlcxx and libintl
# cross-built from Debian's sources into ~/.cache/nimbrel/win64-deps-<key> (once; then reused).
.PHONY: windows-deps
windows-deps:
	@scripts/windows/install-deps.sh
	@scripts/windows/build-deps.sh

# The Windows x64 build in build-windows/ (warnings as errors): bin/ with nimbrel.exe,
# nimbrel-cli.exe, Log.dll and Nimbrel.ini beside res/ with the catalogues. Installs what is
# missing and builds the dependency prefix first when there is none yet (about 25 minutes, once).
windows:
	@JOBS=$(JOBS) scripts/windows/build.sh build-windows

# build-windows/Nimbrel-<version>-win64.zip (the portable folder) and
# build-windows/Nimbrel-<version>-setup.exe (the installer, NSIS).
windows-package: windows
	@cmake --build build-windows --target windows_package
	@ls build-windows/Nimbrel-*-win64.zip build-windows/Nimbrel-*-setup.exe

clean:
	@rm -rf build build-asan build-tsan build-fuzz build-bench build-windows
