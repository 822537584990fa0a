# The two commands of the README. Everything else is CMake's.
BUILD      ?= build
TEST_BUILD ?= build-test
JOBS       ?= $(shell nproc)

.PHONY: run test bench deps build clean lint format

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/quillane $(ARGS)

test: deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLANE_TESTS=ON -DQUILLANE_AUTOMATION=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

# The committed C and C++ sources (not the build trees or node_modules).
CXX_SOURCES = $(shell git ls-files -- src tests tools bench | grep -E '\.(c|cc|cpp|h|hpp)$$')
# The page, the end-to-end tests and the page bench share one Prettier setup.
PRETTIER_PATHS = web tests/e2e bench/page

# Layout and the page's lint rules; changes nothing. All three checks run, so
# one report shows everything; any failure fails the target.
lint: deps
	@status=0; \
	clang-format --dry-run -Werror $(CXX_SOURCES) || status=1; \
	(cd web && node_modules/.bin/eslint .) || status=1; \
	web/node_modules/.bin/prettier --check $(PRETTIER_PATHS) || status=1; \
	exit $$status

# Lays out every source as `make lint` expects it.
format: deps
	clang-format -i $(CXX_SOURCES)
	web/node_modules/.bin/prettier --write --log-level=warn $(PRETTIER_PATHS)

bench: deps
	bench/run

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
