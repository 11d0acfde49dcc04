# Thin wrapper over CMake. `make run` builds and starts the program on the
# demo archive; `make test` runs every test; `make bench` the benchmarks.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
BENCH_BUILD ?= build-bench
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
# ccache, when the machine has it, makes rebuilds in several work trees cheap.
LAUNCHER   := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache,)

.PHONY: all deps configure build run test test-main test-sanitize test-tsan bench install package fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/mirt

test: test-main test-sanitize test-tsan

test-main: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The GUI-free code once more under AddressSanitizer and UBSan.
test-sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRT_PURE_ONLY=ON -DMIRT_SANITIZE=ON $(LAUNCHER) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The threaded search under ThreadSanitizer: only the archive tests that run
# it, so that it stays cheap enough for every CI run. Stores cut short under a
# memory map are left out: the sanitizer takes SIGBUS for itself.
TSAN_TESTS := ThreadedSearch.*:SearchPipeline.*
test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRT_PURE_ONLY=ON -DMIRT_TSAN=ON $(LAUNCHER) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target archive_tests
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/bin/archive_tests --gtest_filter='$(TSAN_TESTS)'

bench: deps
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRT_BENCH=ON -DMIRT_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@bash bench/run.sh $(BENCH_BUILD)

fuzz: deps
	@CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRT_PURE_ONLY=ON -DMIRT_FUZZ=ON -DMIRT_TESTS=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

# Installs into PREFIX (default /usr/local); DESTDIR=dir stages the files.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package of the installed files, in $(BUILD)/.
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BENCH_BUILD) build-fuzz
