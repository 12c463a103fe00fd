# The two commands: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ARGS ?=
ASAN_BUILD_DIR ?= build-asan
TSAN_BUILD_DIR ?= build-tsan
FUZZ_BUILD_DIR ?= build-fuzz
# Seconds each fuzz target runs: `make fuzz` searches long, `make fuzz-short` is CI's quick pass.
FUZZ_SECONDS ?= 300
FUZZ_SHORT_SECONDS ?= 20

.PHONY: all setup configure build run test asan tsan fuzz fuzz-short fuzz-build bench format clean

all: build

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Builds and starts the window program; `make run ARGS="--engine http://127.0.0.1:8080"` hands it arguments.
run: build
	@exec $(BUILD_DIR)/bin/pellorin $(ARGS)

test: build
	@bash scripts/run-tests.sh $(BUILD_DIR)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer (benchmarks left out).
asan: setup
	@cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DPELLORIN_SANITIZE=address,undefined -DPELLORIN_BUILD_BENCHMARKS=OFF >/dev/null
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	@bash scripts/run-tests.sh $(ASAN_BUILD_DIR)

# The suites where threads meet, again under ThreadSanitizer: the task pool and its waits, the
# run, the fake engine, web access and the HTTP client, the query tasks and their table, the window's run, the
# update download and the command line. The single-threaded suites gain nothing there and
# would double the build. `make tsan TSAN_TESTS=` builds and runs the whole suite.
empty :=
space := $(empty) $(empty)
TSAN_TESTS ?= test_task_pool test_blocked_run test_proxy_pool test_through_real_proxies test_proxy_run test_proxy_window test_task_control test_responsive_delay test_threads test_query_run \
	test_fault_run test_fake_engine_behaviours test_fake_engine_requests test_fake_engine_routing \
	test_web_access test_http_client test_site_queries test_results_table test_results_model test_shared_value \
	test_window_run test_update_download test_update_flow test_program test_pellorin_cli \
	test_command_line_front test_command_line_program test_history_recorder test_history_processes \
	test_run_history test_window_history
tsan: setup
	@cmake -S . -B $(TSAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLORIN_SANITIZE=thread \
		-DPELLORIN_BUILD_BENCHMARKS=OFF >/dev/null
	@cmake --build $(TSAN_BUILD_DIR) -j $(JOBS) $(if $(strip $(TSAN_TESTS)),--target $(TSAN_TESTS))
	@bash scripts/run-tests.sh $(TSAN_BUILD_DIR) $(if $(strip $(TSAN_TESTS)),-R '^($(subst $(space),|,$(strip $(TSAN_TESTS))))\.')

# The fuzz targets of fuzz/, built with clang's libFuzzer over the core libraries.
fuzz-build: setup
	@cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
		-DPELLORIN_FUZZ=ON -DPELLORIN_BUILD_TESTS=OFF -DPELLORIN_BUILD_BENCHMARKS=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	@bash scripts/run-fuzzers.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

fuzz-short: fuzz-build
	@bash scripts/run-fuzzers.sh $(FUZZ_BUILD_DIR) $(FUZZ_SHORT_SECONDS)

bench: build
	@bash scripts/run-benchmarks.sh $(BUILD_DIR)

# Installing as a desktop program: `make package` writes the Debian package into $(BUILD_DIR)/
# (korrim-pellorin_<version>_<architecture>.deb); `make install` installs into PREFIX, and
# DESTDIR=… stages that install under another root.
PREFIX ?= /usr/local
.PHONY: package install
package: build
	@cmake --build $(BUILD_DIR) --target package

install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)

format:
	@find src tests bench tools fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD_DIR)
