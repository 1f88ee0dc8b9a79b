// WebView2.h includes the Windows SDK's "EventToken.h"; mingw-w64 ships the
// same declarations under the lower-case name, which a case-sensitive file
// system does not match.
#include <eventtoken.h>
