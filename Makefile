# Thin wrapper over CMake. `make run` and `make test` install what they need first.
BUILD      ?= build
ASAN_BUILD ?= build/asan
TSAN_BUILD ?= build/tsan
# Compiler cache when the machine has one (builds of several trees and CI reuse objects).
CCACHE     := $(shell command -v ccache 2>/dev/null)
CMAKE_ARGS ?= $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CTEST_ARGS ?= --output-on-failure -j2

FUZZ_BUILD   ?= build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= $(patsubst tests/fuzz/fuzz_%.cpp,%,$(wildcard tests/fuzz/fuzz_*.cpp))

PREFIX     ?= /usr/local

.PHONY: setup configure build run test test-fast test-asan test-tsan bench soak fuzz fuzz-configure clean install package catalogue-page

setup:
	@./scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD)

# Only what the example needs: the host and the plug-in.
run: configure
	@cmake --build $(BUILD) --target pipetask_host pipetask
	@BUILD=$(BUILD) ./scripts/run-example

# Installs under PREFIX (default /usr/local); DESTDIR stages into another root.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package in $(BUILD) (pipetask_VERSION_ARCH.deb).
package: build
	@cd $(BUILD) && cpack -G DEB

test: fuzz-configure test-fast test-asan test-tsan

test-fast: build
	cd $(BUILD) && ctest $(CTEST_ARGS)

test-asan: setup
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPT_SANITIZE=address,undefined $(CMAKE_ARGS) >/dev/null
	@cmake --build $(ASAN_BUILD)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest $(CTEST_ARGS)

# docs/catalogue.md from `pipetask catalogue` (the test catalogue_page_current checks it).
catalogue-page: configure
	@cmake --build $(BUILD) --target pipetask_host
	@./scripts/catalogue-page $(BUILD)/pipetask > docs/catalogue.md.new && mv docs/catalogue.md.new docs/catalogue.md

# ThreadSanitizer over the tests that run module objects, scripts and lists on several threads
# (ctest label "concurrency"); only what they need is built.
TSAN_TARGETS ?= pipetask pipetask_tests pt_processing_tests pt_abi_stress

test-tsan: setup
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPT_SANITIZE=thread -DPT_BENCH=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(TSAN_BUILD) --target $(TSAN_TARGETS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest $(CTEST_ARGS) -L concurrency

bench: build
	@./scripts/run-bench $(BUILD)

# Soak run (not in CI): SOAK_ROWS rows through a stateful script, memory sampled every second;
# fails when the process grows after warm-up (scripts/soak).
SOAK_ROWS ?= 10000000
soak: configure
	@cmake --build $(BUILD) --target pipetask_host pipetask
	@./scripts/soak $(BUILD) --rows $(SOAK_ROWS)

# The libFuzzer build is configured by `make test` too (not built or run), so that a change
# which breaks its configuration shows at once; without clang there is nothing to check.
fuzz-configure: setup
	@mkdir -p $(dir $(FUZZ_BUILD)); if command -v clang++ >/dev/null; then \
	  CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DPT_FUZZ=ON -DPT_BENCH=OFF $(CMAKE_ARGS) >$(FUZZ_BUILD).log 2>&1 \
	    || { cat $(FUZZ_BUILD).log; exit 1; }; \
	else echo "fuzz-configure: no clang++, fuzz build not checked"; fi

# libFuzzer runs (clang): each target for FUZZ_SECONDS, new inputs kept in $(FUZZ_BUILD)/corpus.
fuzz: fuzz-configure
	@cmake --build $(FUZZ_BUILD) --target fuzzers
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/artifacts/$$t && \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS)s" && \
	  dict= && { [ ! -f tests/fuzz/$$t.dict ] || dict=-dict=tests/fuzz/$$t.dict; } && \
	  $(FUZZ_BUILD)/tests/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t/ $$dict \
	    $(FUZZ_BUILD)/corpus/$$t tests/fuzz/corpus/$$t || exit 1; \
	done

clean:
	rm -rf $(BUILD)
