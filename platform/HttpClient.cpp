#include "platform/HttpClient.h"

namespace quillon {

HttpResponse HttpGet(const HttpRequest&)
{
    HttpResponse response;
    response.error = QStringLiteral("not built yet");
    return response;
}

}  // namespace quillon
