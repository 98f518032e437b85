# Common commands. `make run` builds and starts the recorder; `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench clean

deps:
	bash scripts/install-deps.sh

configure:
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: deps build
	bash scripts/run-app.sh $(BUILD)

test: deps build
	bash scripts/run-tests.sh $(BUILD)

bench: deps build
	bash scripts/run-bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
