@echo off
rem The recorder's stand-in for a batch-file tool on Windows (flutter.bat),
rem installed under the tool's name as a copy; cmd runs it. Appends one line
rem to %KS_FAKE_LOG%: its name and arguments separated by tabs; with
rem %KS_FAKE_ENV% (variable names separated by blanks) one more line,
rem "<name>@env", then NAME=value for each. Then answers
rem from %KS_FAKE_DIR%: <name>.out to standard output, <name>.err to standard
rem error, the exit code in <name>.code (0 when absent).
setlocal
set "name=%~n0"
set "line=%name%"
:next_argument
if "%~1"=="" goto recorded
set "line=%line%	%~1"
shift
goto next_argument
:recorded
if not defined KS_FAKE_LOG goto answer
>>"%KS_FAKE_LOG%" echo %line%
if not defined KS_FAKE_ENV goto answer
set "env=%name%@env"
for %%v in (%KS_FAKE_ENV%) do call set "env=%%env%%	%%v=%%%%v%%"
>>"%KS_FAKE_LOG%" echo %env%
:answer
set "code=0"
if not defined KS_FAKE_DIR exit /b %code%
if exist "%KS_FAKE_DIR%\%name%.out" type "%KS_FAKE_DIR%\%name%.out"
if exist "%KS_FAKE_DIR%\%name%.err" type "%KS_FAKE_DIR%\%name%.err" 1>&2
if exist "%KS_FAKE_DIR%\%name%.code" set /p code=<"%KS_FAKE_DIR%\%name%.code"
exit /b %code%
