# Kestrow: `make` builds, `make run` starts the program, `make test` runs the suite.
# `make run` and `make test` first install the missing Debian packages that
# running and testing need (scripts/deps*.txt); the clang toolchain is
# installed only by `make sanitize` and `make fuzz`, clang-format and
# clang-tidy by the format and lint targets.
# `make sanitize` runs the suite under AddressSanitizer and UBSan (leak checking
# on); `make fuzz FUZZ_SECONDS=N` runs every fuzz target for N seconds;
# `make stress-test` repeats both suites under load to find flaky tests;
# `make lint` runs clang-tidy over src/; `make package` builds the Debian
# package (build/kestrow_<version>_<arch>.deb) and checks it with lintian.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
SANITIZE_DIR ?= build-sanitize
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60

# Sanitizer run-time options for the sanitize and fuzz runs: stop at the first
# report, check for leaks at exit, and skip only the leaks of the third-party
# libraries listed (and commented) in tests/lsan.supp.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:check_initialization_order=1:strict_init_order=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

.PHONY: all build setup setup-test setup-lint setup-clang setup-test-clang configure run run-emulated test install package clean format format-check lint sanitize fuzz stress-test

all: build

# Each target installs what it needs and nothing more (see scripts/setup.sh).
setup:
	@./scripts/setup.sh

setup-test:
	@./scripts/setup.sh test

setup-lint:
	@./scripts/setup.sh lint

setup-clang:
	@./scripts/setup.sh clang

setup-test-clang:
	@./scripts/setup.sh test clang

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

configure: $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: setup
	@$(MAKE) --no-print-directory build
	./scripts/run.sh

# Kestrow with an emulated burner holding a blank CD-R (tests/mmcdrive,
# scripts/run-emulated.sh): no optical drive needed to watch a disc grow.
run-emulated: setup
	@$(MAKE) --no-print-directory build
	./scripts/run-emulated.sh

test: setup-test
	@$(MAKE) --no-print-directory build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

$(SANITIZE_DIR)/build.ninja:
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKESTROW_SANITIZE=ON

sanitize: setup-test-clang
	@$(MAKE) --no-print-directory $(SANITIZE_DIR)/build.ninja
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# Both test suites (the normal and the sanitize build) under load: every test
# repeated until it fails, at most STRESS_REPEAT times, at nice 10 with both
# cores kept busy. Not run by CI; see scripts/stress-test.sh.
STRESS_REPEAT ?= 20
stress-test: setup-test-clang
	@$(MAKE) --no-print-directory build
	@$(MAKE) --no-print-directory $(SANITIZE_DIR)/build.ninja
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	STRESS_REPEAT=$(STRESS_REPEAT) CTEST_ENV="$(SANITIZER_ENV)" ./scripts/stress-test.sh $(BUILD_DIR) $(SANITIZE_DIR)

$(FUZZ_DIR)/build.ninja:
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKESTROW_FUZZ=ON

fuzz: setup-clang
	@$(MAKE) --no-print-directory $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target kestrow_fuzz_targets
	$(SANITIZER_ENV) ./fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

# Installs under PREFIX (default /usr/local); DESTDIR stages the files elsewhere.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The house style (.clang-format): `format` applies it, `format-check` fails
# on any file that differs from it (CI runs it).
FORMAT_FILES = find src tests bench fuzz -name '*.cpp' -o -name '*.h'
format: setup-lint
	$(FORMAT_FILES) | xargs clang-format -i

format-check: setup-lint
	$(FORMAT_FILES) | xargs clang-format --dry-run -Werror

# Static analysis with the checks of .clang-tidy: clang-tidy over every
# source file under src/, JOBS at a time, failing on any finding. It needs
# the build folder's compile_commands.json and the headers moc generates, so
# the tree is built first.
lint: setup-lint
	@$(MAKE) --no-print-directory build
	run-clang-tidy -p $(BUILD_DIR) -quiet -j $(JOBS) '^$(CURDIR)/src/.*\.cpp$$'

# The Debian package of what make install puts under /usr (CPack's DEB
# generator; Depends from dpkg-shlibdeps), then lintian, which fails the
# target on any error it reports.
package:
	@./scripts/setup.sh package
	@$(MAKE) --no-print-directory build
	cd $(BUILD_DIR) && cpack -G DEB
	lintian --fail-on error $(BUILD_DIR)/kestrow_*.deb
	@ls $(BUILD_DIR)/kestrow_*.deb

clean:
	rm -rf $(BUILD_DIR)
