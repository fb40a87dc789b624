# Tolvex: `make run` starts the screen saver under Wine, `make test` builds and runs
# every test of both trees. Both install what is missing first.
BUILD_DIR ?= build
# The cross-built libraries and the demo photographs (scripts/setup.sh); another build
# folder can share those of an existing one: `make BUILD_DIR=/tmp/b DEPS_DIR=build/deps`.
DEPS_DIR ?= $(BUILD_DIR)/deps
export DEPS_DIR
DEPS := $(abspath $(DEPS_DIR))
ARGS ?= /s
# `make run PICTURES=<folder>`: the demo group of that folder's picture files.
PICTURES ?=
JOBS ?= $(shell nproc)
NATIVE := $(BUILD_DIR)/native
WINDOWS := $(BUILD_DIR)/windows
# The tests of the code that runs on threads, built with clang's ThreadSanitizer.
TSAN := $(BUILD_DIR)/tsan
WINE_BENCH := scripts/wine-bench.sh

# The product's own code, which `make test` requires formatted by .clang-format.
PRODUCT_SOURCES = $(shell git ls-files $(foreach d,app base picture render config show store util vcl,'$(d)/*.cpp' '$(d)/*.h'))

.PHONY: all setup deps-status native windows tsan test test-native test-windows test-tsan run dist fuzz bench clean format check-format

all: native windows

setup:
	@scripts/setup.sh

# The pins of scripts/setup.sh that are behind the newest source of their suites
# (asks the archive's package index; not part of `make test`).
deps-status:
	@scripts/setup.sh --status

$(NATIVE)/CMakeCache.txt: | setup
	cmake -S . -B $(NATIVE) -G Ninja -DTOLVEX_WERROR=ON -DTOLVEX_DEPS_DIR=$(DEPS)

$(WINDOWS)/CMakeCache.txt: | setup
	cmake -S . -B $(WINDOWS) -G Ninja -DTOLVEX_WERROR=ON -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DTOLVEX_DEPS_DIR=$(DEPS)

native: setup $(NATIVE)/CMakeCache.txt
	cmake --build $(NATIVE) -j $(JOBS)

windows: setup $(WINDOWS)/CMakeCache.txt
	cmake --build $(WINDOWS) -j $(JOBS)

$(TSAN)/CMakeCache.txt: | setup
	cmake -S . -B $(TSAN) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVEX_THREAD_SANITIZER=ON -DTOLVEX_DEPS_DIR=$(DEPS)

tsan: setup $(TSAN)/CMakeCache.txt
	cmake --build $(TSAN) -j $(JOBS) --target tolvex_thread_tests

test: native windows tsan
	@status=0; \
	echo "== formatting of the product code =="; \
	$(MAKE) -s check-format || status=1; \
	echo "== native tests =="; \
	ctest --test-dir $(NATIVE) --output-on-failure -j $(JOBS) || status=1; \
	echo "== native tests of the threads, under the thread sanitizer =="; \
	ctest --test-dir $(TSAN) --output-on-failure || status=1; \
	echo "== Windows tests (Wine) =="; \
	BUILD_DIR=$(BUILD_DIR) $(WINE_BENCH) ctest --test-dir $(WINDOWS) --output-on-failure || status=1; \
	exit $$status

test-native: native
	ctest --test-dir $(NATIVE) --output-on-failure -j $(JOBS) $(CTEST_ARGS)

test-tsan: tsan
	ctest --test-dir $(TSAN) --output-on-failure $(CTEST_ARGS)

test-windows: windows
	BUILD_DIR=$(BUILD_DIR) $(WINE_BENCH) ctest --test-dir $(WINDOWS) --output-on-failure $(CTEST_ARGS)

run: windows
	@BUILD_DIR=$(BUILD_DIR) PICTURES="$(PICTURES)" scripts/run.sh $(ARGS)

# The release folder: the setup program, the zip archive and their checksums.
dist: windows
	@scripts/dist.sh $(WINDOWS)/Tolvex.scr $(BUILD_DIR)/dist

# Fuzzing (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer): each target
# (fuzz/*_fuzzer.cpp) runs for FUZZ_SECONDS on a seed corpus, FUZZ_TARGETS="png gif"
# chooses some, FUZZ_JOBS=2 runs two side by side, FUZZ_WORKERS=4 four processes of
# each target (one target at a time); findings go to
# $(BUILD_DIR)/fuzz/findings. `make test` builds every target as a replay of its corpus.
FUZZ_SECONDS ?= 60
fuzz: setup
	@BUILD_DIR=$(BUILD_DIR) FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run.sh

# Benchmarks print their figures; they are not tests. The Windows ones run on the
# tests' 1024x768 screen, except the slide benchmark, which runs once on each of
# SLIDE_BENCH_SCREENS and once on the two-monitor bench, beside the Windows djpeg.exe
# the set-up builds, with the HEIC and AVIF photos of the native HEIF benchmark.
SLIDE_BENCH_SCREENS ?= 1920x1080x24 3840x2160x24
SLIDE_BENCH := $(WINDOWS)/bench/bench_slide_bench.exe
RENDER_BENCH := $(WINDOWS)/bench/bench_render_bench.exe
SLIDE_BENCH_HEIF := $(BUILD_DIR)/bench-heif-files
# The end of a run while an 8064x6048 HEIC grid, HEIC of one coded picture or JPEG is read.
EXIT_BENCH := $(WINDOWS)/bench/bench_exit_bench.exe
EXIT_BENCH_HEIF := $(BUILD_DIR)/bench-exit-files
bench: native windows
	@for b in $(NATIVE)/bench/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done; true
	@BUILD_DIR=$(BUILD_DIR) $(WINE_BENCH) sh -c 'for b in $(WINDOWS)/bench/bench_*.exe; do [ "$$b" = $(SLIDE_BENCH) ] && continue; [ "$$b" = $(RENDER_BENCH) ] && continue; [ "$$b" = $(EXIT_BENCH) ] && continue; [ -f "$$b" ] && echo "== $$b" && wine "$$b"; done; true'
	@$(NATIVE)/bench/bench_heif_bench --write-heif $(SLIDE_BENCH_HEIF)
	@$(NATIVE)/bench/bench_heif_bench --write-single $(EXIT_BENCH_HEIF)
	@ln -sf $(abspath $(SLIDE_BENCH_HEIF))/camera-8064x6048-grid-q90.heic $(EXIT_BENCH_HEIF)/
	@status=0; for screen in $(SLIDE_BENCH_SCREENS); do \
	  echo "== $(SLIDE_BENCH) on $$screen"; \
	  BUILD_DIR=$(BUILD_DIR) WINE_BENCH_SCREEN=$$screen TOLVEX_DJPEG=$(DEPS)/mingw/bin/djpeg.exe \
	    TOLVEX_SLIDE_EXTRA=$(abspath $(SLIDE_BENCH_HEIF)) $(WINE_BENCH) wine $(SLIDE_BENCH) || status=1; \
	done; \
	for screen in $(SLIDE_BENCH_SCREENS); do \
	  echo "== $(RENDER_BENCH) on $$screen"; \
	  BUILD_DIR=$(BUILD_DIR) WINE_BENCH_SCREEN=$$screen $(WINE_BENCH) wine $(RENDER_BENCH) || status=1; \
	done; \
	echo "== $(EXIT_BENCH)"; \
	BUILD_DIR=$(BUILD_DIR) $(WINE_BENCH) wine $(EXIT_BENCH) $(abspath $(EXIT_BENCH_HEIF)) || status=1; \
	echo "== $(SLIDE_BENCH) on two monitors"; \
	BUILD_DIR=$(BUILD_DIR) TOLVEX_DJPEG=$(DEPS)/mingw/bin/djpeg.exe TOLVEX_SLIDE_EXTRA=$(abspath $(SLIDE_BENCH_HEIF)) \
	  scripts/two-monitors.sh $(BUILD_DIR)/bench-two-monitors wine $(SLIDE_BENCH) || status=1; \
	exit $$status

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

check-format:
	@clang-format --dry-run -Werror $(PRODUCT_SOURCES) && echo "product code formatted"

clean:
	rm -rf $(NATIVE) $(WINDOWS) $(TSAN)
