#include "QualtroAudio/NetworkEngine.h"

// No HTTP transport off Windows: nothing can be reached.
QSTATUS CNetworkClientHTTP::RequestUrl(const char16_t* url) { return QS_FAIL; }
