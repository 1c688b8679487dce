# The two commands a newcomer needs: `make demo` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all build install test test-plain test-sanitize demo clean fuzz fuzz-build web

all: build

# Only the program: no GoogleTest needed.
build:
	@scripts/check-deps.sh
	cmake --preset default
	cmake --build --preset default -j $(JOBS) --target quorvex

# The program, its manual page, the README and the sample board under PREFIX.
install: build
	cmake --install build/default --prefix "$(PREFIX)"

test-plain:
	@scripts/check-deps.sh test tmux telnet haproxy lrzsz
	cmake --preset default
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(JOBS)

test-sanitize:
	@scripts/check-deps.sh test tmux telnet haproxy lrzsz
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# Every test, plain and under AddressSanitizer and UndefinedBehaviorSanitizer.
test: test-plain test-sanitize

# libFuzzer targets under clang; FUZZ_SECONDS (default 60) per target, at most FUZZ_JOBS
# (default 3) at once. Not part of `make test`: the corpus replay test guards past findings.
fuzz-build:
	@scripts/check-deps.sh clang
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

fuzz: fuzz-build
	fuzz/run_fuzzers.sh

# The browser form's page: fetches the terminal library (npm ci, pinned by
# web/package-lock.json) and builds it into quorvex. Nothing else needs npm.
web:
	@scripts/check-deps.sh web
	npm ci --prefix web --no-audit --no-fund
	cmake --preset default -DQUORVEX_WEB=ON
	cmake --build --preset default -j $(JOBS)

demo: build
	@scripts/demo.sh

clean:
	rm -rf build demo-run
