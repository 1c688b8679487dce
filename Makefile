# The two commands a newcomer needs: `make demo` and `make test`. Each brings the Debian
# packages it lacks first (scripts/check-deps.sh says which and why).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DEPS := scripts/check-deps.sh --install
# What the tests use beyond the build: every one of them runs, none is skipped.
TEST_TOOLS := test tmux telnet ssh tls postgresql haproxy lrzsz web chromium systemd
# The web page's terminal library, fetched by the lock file.
TERMINAL := web/node_modules/.fetched

.PHONY: all build install test test-deps test-plain test-sanitize demo clean fuzz fuzz-build web

all: build

# Only the program: no GoogleTest needed.
build:
	@$(DEPS)
	cmake --preset default
	cmake --build --preset default -j $(JOBS) --target quorvex

$(TERMINAL): web/package.json web/package-lock.json
	npm ci --prefix web --no-audit --no-fund
	touch $@

# The program with the browser form's page built in: the terminal library comes from npm
# (pinned by web/package-lock.json); nothing else needs npm.
web:
	@$(DEPS) web
	@$(MAKE) --no-print-directory $(TERMINAL)
	cmake --preset default -DQUORVEX_WEB=ON
	cmake --build --preset default -j $(JOBS) --target quorvex

# A packager's build (warnings shown, never errors; no tests) with the web page, installed
# stripped under PREFIX: the program, its manual page, the systemd unit, the README and what
# it refers to, and the sample board.
install:
	@$(DEPS) web
	@$(MAKE) --no-print-directory $(TERMINAL)
	cmake --preset release -DQUORVEX_WEB=ON
	cmake --build --preset release -j $(JOBS)
	cmake --install build/release --prefix "$(PREFIX)" --strip

test-deps:
	@$(DEPS) $(TEST_TOOLS)
	@$(MAKE) --no-print-directory $(TERMINAL)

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
