# `make run` builds and starts the program; `make test` builds and runs every
# test; `make try` starts the program signed in against a local stand-in of the
# account service (for development). Each first installs what it is missing
# (scripts/install-deps): `run` and `dev` only what the Linux program needs,
# `test` everything, also Wine, mingw-w64 and, through dotnet, the WebView2 SDK.
.PHONY: deps program-deps program build test-programs run dev try test test-format test-core test-asan test-tsan test-windows test-release test-ui test-e2e clean

CMAKE_BUILD = cmake --build --preset
SESSION = scripts/test-session

deps:
	scripts/install-deps --for test

program-deps:
	scripts/install-deps --for run

# The program alone; the tests are configured too where their libraries are
# installed (KS_BUILD_TESTS=AUTO), but not built.
program: program-deps
	cmake --preset default >/dev/null
	$(CMAKE_BUILD) default --target ks-builder ks-builder-dev

build: deps
	cmake --preset default -DKS_BUILD_TESTS=ON >/dev/null
	$(CMAKE_BUILD) default

# The default build's programs that the end-to-end and Windows tests start:
# the window, the invoker and the tests' own programs, without the suites'
# programs, which `make test` builds and runs in the ASan+UBSan build.
test-programs: deps
	cmake --preset default -DKS_BUILD_TESTS=ON >/dev/null
	$(CMAKE_BUILD) default --target ks-builder ks-builder-dev ks-builder-invoke ks-test-programs

run: program
	build/default/src/host/ks-builder

# The interface live from its Vite development server (port 1420) in the
# development host; the server stops when the window closes.
dev: program
	scripts/dev-run

# For development only: the program with its own settings folder, signed in
# through the local stand-in account service of the end-to-end tests, which
# approves every sign-in (scripts/try-signed-in).
try:
	scripts/install-deps --for try
	cmake --preset default -DKS_BUILD_TESTS=ON >/dev/null
	$(CMAKE_BUILD) default --target ks-builder ks-test-account-service
	scripts/try-signed-in

test: deps test-format test-asan test-tsan test-windows test-release test-ui test-e2e

# The C++ files as .clang-format says (scripts/check-format; --fix rewrites).
test-format: deps
	scripts/check-format

# The C++ suites in the default build (make test runs them once, under ASan
# and UBSan, in test-asan).
test-core: build
	$(SESSION) ctest --preset default -j4

test-asan: deps
	cmake --preset asan -DKS_BUILD_TESTS=ON >/dev/null
	$(CMAKE_BUILD) asan
	$(SESSION) ctest --preset asan -j4

test-tsan: deps
	cmake --preset tsan -DKS_BUILD_TESTS=ON >/dev/null
	$(CMAKE_BUILD) tsan --target ks-unit-tests
	$(SESSION) ctest --preset tsan -j4

# The Windows back end, cross-built with mingw-w64 with the test hooks, its
# tests under Wine.
test-windows: test-programs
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
test-e2e: test-programs
	$(SESSION) xvfb-run -a -s "-screen 0 1600x1000x24" node --test --test-concurrency=1 --test-timeout=420000 tests/e2e/*.test.mjs

clean:
	rm -rf build
