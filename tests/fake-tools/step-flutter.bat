@echo off
rem step-flutter as a batch file, installed as a copy named flutter.bat:
rem prints its arguments (unquoted), its folder and PUB_HOSTED_URL ("unset" when there
rem is none), "warn" to standard error; with --android-licenses, "answers: N"
rem for the N lines holding "y" read from standard input; waits while %FAKE_WAIT% names a
rem missing file; exits with %FAKE_EXIT% (0 when unset).
setlocal
set "args="
set "licences="
:next_argument
if "%~1"=="" goto print
set "args=%args% %~1"
if "%~1"=="--android-licenses" set "licences=1"
shift
goto next_argument
:print
echo args:%args%
echo cwd: %CD%
if defined PUB_HOSTED_URL (echo mirror: %PUB_HOSTED_URL%) else (echo mirror: unset)
>&2 echo warn
if not defined licences goto wait
set "n=0"
for /f %%a in ('find "y"') do set /a n+=1 >nul
echo answers: %n%
:wait
if defined FAKE_WAIT if not exist "%FAKE_WAIT%" goto wait
if not defined FAKE_EXIT exit /b 0
exit /b %FAKE_EXIT%
