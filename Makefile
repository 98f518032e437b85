# Common commands. `make run` builds and starts the recorder; `make test` builds and runs every test.
# `make asan` / `make tsan` run every test under AddressSanitizer + UBSan / ThreadSanitizer (build-asan,
# build-tsan); `make asan-ui` runs only the ui and kit tests under AddressSanitizer + UBSan.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= $(HOME)/.local

.PHONY: deps test-deps configure build run test bench install clean asan tsan asan-ui

# deps: what the build and a run need (no sound server); test-deps adds what the tests start.
deps:
	bash scripts/install-deps.sh

test-deps:
	bash scripts/install-deps.sh test

configure:
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: deps build
	bash scripts/run-app.sh $(BUILD)

test: test-deps build
	bash scripts/run-tests.sh $(BUILD)

bench: test-deps build
	bash scripts/run-bench.sh $(BUILD)

asan: test-deps
	JOBS=$(JOBS) bash scripts/run-sanitized.sh address build-asan

tsan: test-deps
	JOBS=$(JOBS) bash scripts/run-sanitized.sh thread build-tsan

asan-ui: test-deps
	JOBS=$(JOBS) bash scripts/run-sanitized.sh address build-asan '^test_(ui|kit)(_|$$)'

# The program, the desktop entry and the icon under PREFIX (bin/, lib/screentake/, share/applications/,
# share/icons/); launchers list it from there.
install: configure
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX="$(PREFIX)"
	cmake --build $(BUILD) -j $(JOBS) --target screentake
	cmake --install $(BUILD)
	@if command -v update-desktop-database >/dev/null; then update-desktop-database -q "$(PREFIX)/share/applications"; fi

clean:
	rm -rf $(BUILD) build-asan build-tsan
