# `make run` builds and starts the program; `make test` builds and runs every
# test. Both first install what is missing (scripts/install-deps).
.PHONY: deps build run dev test test-core test-asan test-tsan test-windows test-release test-ui test-e2e clean

CMAKE_BUILD = cmake --build --preset
SESSION = scripts/test-session

deps:
	scripts/install-deps

build: deps
	cmake --preset default >/dev/null
	$(CMAKE_BUILD) default

run: build
	build/default/src/host/ks-builder

# The interface live from its Vite development server (port 1420) in the
# development host; the server stops when the window closes.
dev: build
	scripts/dev-run

test: deps test-core test-asan test-tsan test-windows test-release test-ui test-e2e

test-core: build
	$(SESSION) ctest --preset default -j4

test-asan: deps
	cmake --preset asan >/dev/null
	$(CMAKE_BUILD) asan
	$(SESSION) ctest --preset asan -j4

test-tsan: deps
	cmake --preset tsan >/dev/null
	$(CMAKE_BUILD) tsan
	$(SESSION) ctest --preset tsan -j4

# The Windows back end, cross-built with mingw-w64 with the test hooks, its
# tests under Wine.
test-windows: deps
	cmake --preset default >/dev/null
	$(CMAKE_BUILD) default --target ks-test-account-service ks-test-chat-service ks-test-mirror-server
	cmake --preset windows >/dev/null
	$(CMAKE_BUILD) windows
	ctest --preset windows -j$(shell nproc)

# The distribution builds, Linux's and Windows' with its zip (no test hooks):
# each answers a command, and no test-hook variable is read
# (scripts/check-release); the zip's program under Wine says that the
# WebView2 runtime is missing.
test-release: deps
	scripts/check-release
	ctest --preset windows-release

test-ui: deps
	cd ui && npm test

# The real window under Xvfb, driven through WebKitWebDriver (tests/e2e/rig.mjs).
# Node's limit also bounds each test file as a whole, and the build file runs
# several whole builds: the limit leaves room for a slow, shared machine.
test-e2e: build
	$(SESSION) xvfb-run -a -s "-screen 0 1600x1000x24" node --test --test-concurrency=1 --test-timeout=420000 tests/e2e/*.test.mjs

clean:
	rm -rf build
