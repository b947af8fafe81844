# Two commands do everything on a fresh Debian machine: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 120
FUZZ_SMOKE_SECONDS ?= 5
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
# Ninja and a compiler cache where they are installed (the set-up installs
# both): a build tree made again, or a second clone, compiles only what changed.
GENERATOR  ?= $(if $(shell command -v ninja),-G Ninja,)
export CCACHE_SLOPPINESS ?= pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1

.PHONY: all deps configure build run demo bench package translations test test-plain test-asan test-tsan fuzz-build fuzz-smoke fuzz clean format

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake $(GENERATOR) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

$(ASAN_BUILD)/CMakeCache.txt: | deps
	cmake $(GENERATOR) -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTARVO_SANITIZE=ON $(CMAKE_ARGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/tarvo

# Brings translations/*.ts up to date with the texts the sources mark for
# translation; what is new stays untranslated until a translator fills it in.
translations: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --target translations

demo: build
	bash scripts/demo.sh ./$(BUILD)/tarvo

# A .deb of the program, its desktop entry, icons and AppStream file, in $(BUILD).
package: build
	cd $(BUILD) && cpack -G DEB

bench: build
	@bash scripts/install-bench-deps.sh || echo "the other clients could not be installed: their columns show n/a"
	cmake --build $(BUILD) -j $(JOBS) --target session_bench flood_bench backlog_bench log_search_bench gui_bench
	./$(BUILD)/bench/flood_bench ./$(BUILD)/tarvo ./$(BUILD)/bench/session_bench
	./$(BUILD)/bench/backlog_bench
	./$(BUILD)/bench/log_search_bench
	./$(BUILD)/bench/gui_bench ./$(BUILD)/tarvo

test: test-plain test-asan test-tsan fuzz-smoke

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --output-on-failure -j $(JOBS)

$(TSAN_BUILD)/CMakeCache.txt: | deps
	cmake $(GENERATOR) -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_TSAN=ON $(CMAKE_ARGS)

# The transport and the sessions over it, with the worker and the UI thread
# both watched, and the scrollback with its packing thread. The widget tests start no thread of Tarvo's, only Qt's painter
# pool, which Qt synchronises out of the checker's sight, so they are left out.
test-tsan: deps $(TSAN_BUILD)/CMakeCache.txt
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target net_tests core_tests
	cd $(TSAN_BUILD) && export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 && \
	  ctest --test-dir tests/net --output-on-failure -j $(JOBS) && \
	  ctest --test-dir tests/core --output-on-failure -j $(JOBS) -R '^((Session[A-Za-z]+|HostileServer|BouncerNetworks|Ircv3Connection)Test|LineBuffer)\.'

$(FUZZ_BUILD)/CMakeCache.txt: | deps
	CXX=clang++ cmake $(GENERATOR) -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_FUZZ=ON -DTARVO_TESTS=OFF $(CMAKE_ARGS)

FUZZERS ?= server_line session settings_file line_framing update_reply event_script

fuzz-build: deps $(FUZZ_BUILD)/CMakeCache.txt
	for name in $(FUZZERS); do cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $${name}_fuzzer || exit 1; done

# Each fuzzer on its seed corpus; new inputs go to a throw-away folder.
fuzz-smoke fuzz: fuzz-build
	set -e; for name in $(FUZZERS); do \
	  corpus=$$(mktemp -d); \
	  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	    ./$(FUZZ_BUILD)/fuzz/$${name}_fuzzer -max_total_time=$(if $(filter fuzz,$@),$(FUZZ_SECONDS),$(FUZZ_SMOKE_SECONDS)) \
	    -max_len=8192 -print_final_stats=0 "$$corpus" fuzz/corpus/$$name || { rm -rf "$$corpus"; exit 1; }; \
	  rm -rf "$$corpus"; \
	done

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
