@echo off
rem step-flutter as a batch file, installed as a copy named flutter.bat:
rem prints its arguments, its folder and PUB_HOSTED_URL ("unset" when there
rem is none), "warn" to standard error; with --android-licenses, "answers: N"
rem for the N lines "y" read from standard input; waits while %FAKE_WAIT% names a
rem missing file; exits with %FAKE_EXIT% (0 when unset).
setlocal
echo args: %*
echo cwd: %CD%
if defined PUB_HOSTED_URL (echo mirror: %PUB_HOSTED_URL%) else (echo mirror: unset)
>&2 echo warn
for %%a in (%*) do if "%%~a"=="--android-licenses" goto count_answers
goto wait
:count_answers
set /a n=0
:answer
set "line="
set /p line=
if not defined line goto answered
if "%line%"=="y" set /a n+=1
goto answer
:answered
echo answers: %n%
:wait
if defined FAKE_WAIT if not exist "%FAKE_WAIT%" goto wait
if not defined FAKE_EXIT exit /b 0
exit /b %FAKE_EXIT%
