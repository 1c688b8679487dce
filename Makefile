# The two commands a newcomer needs: `make demo` and `make test`. Each brings the Debian
# packages it lacks first (scripts/check-deps.sh says which and why).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DEPS := scripts/check-deps.sh --install
# What the tests use beyond the build: every one of them runs, none is skipped.
TEST_TOOLS := test tmux telnet ssh tls postgresql haproxy lrzsz web chromium systemd package lintian
# The web page's terminal library (npm ci, pinned by web/package-lock.json) is fetched when
# it is missing; without npm or its registry the page is built without it, saying so.
TERMINAL := scripts/fetch-terminal.sh

.PHONY: all build install package test test-deps test-plain test-sanitize demo clean fuzz fuzz-build web

all: build

# Only the program, with the web page: no GoogleTest needed.
build:
	@$(DEPS)
	@$(TERMINAL)
	cmake --preset default -DQUORVEX_WEB=AUTO
	cmake --build --preset default -j $(JOBS) --target quorvex

# The same as make build (its old name, from when the page was built only here).
web: build

# A packager's build (warnings shown, never errors; no tests) with the web page, installed
# stripped under PREFIX: the program, its manual page, the systemd unit, the README and what
# it refers to, and the sample board.
install:
	@$(DEPS)
	@$(TERMINAL)
	cmake --preset release -DQUORVEX_WEB=AUTO
	cmake --build --preset release -j $(JOBS)
	cmake --install build/release --prefix "$(PREFIX)" --strip

# The tests need the page's terminal: here a failed fetch stops make test.
# The Debian package quorvex_VERSION_ARCH.deb, here: the packager's build as make install
# makes it, packed by dpkg-deb with dependencies from dpkg-shlibdeps.
package:
	@$(DEPS) package
	@$(TERMINAL)
	cmake --preset release -DQUORVEX_WEB=AUTO
	cmake --build --preset release -j $(JOBS)
	@scripts/make-package.sh build/release .

test-deps:
	@$(DEPS) $(TEST_TOOLS)
	@$(TERMINAL) --require

test-plain: test-deps
	cmake --preset default -DQUORVEX_WEB=ON
	cmake --build --preset default -j $(JOBS)
	@scripts/run-tests.sh default -j $(JOBS)

test-sanitize: test-deps
	cmake --preset sanitize -DQUORVEX_WEB=ON
	cmake --build --preset sanitize -j $(JOBS)
	@scripts/run-tests.sh sanitize -j $(JOBS)

# Every test, plain and under AddressSanitizer and UndefinedBehaviorSanitizer.
test: test-plain test-sanitize

# libFuzzer targets under clang; FUZZ_SECONDS (default 60) per target, at most FUZZ_JOBS
# (default 3) at once. Not part of `make test`: the corpus replay test guards past findings.
fuzz-build:
	@$(DEPS) clang
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

fuzz: fuzz-build
	fuzz/run_fuzzers.sh

demo: build
	@scripts/demo.sh

clean:
	rm -rf build demo-run
