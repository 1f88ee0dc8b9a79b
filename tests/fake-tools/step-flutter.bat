@echo off
rem step-flutter as a batch file, installed as a copy named flutter.bat:
rem prints its arguments, its folder and PUB_HOSTED_URL ("unset" when there
rem is none), "warn" to standard error; waits while %FAKE_WAIT% names a
rem missing file; exits with %FAKE_EXIT% (0 when unset).
setlocal
echo args: %*
echo cwd: %CD%
if defined PUB_HOSTED_URL (echo mirror: %PUB_HOSTED_URL%) else (echo mirror: unset)
>&2 echo warn
:wait
if defined FAKE_WAIT if not exist "%FAKE_WAIT%" goto wait
if not defined FAKE_EXIT exit /b 0
exit /b %FAKE_EXIT%
