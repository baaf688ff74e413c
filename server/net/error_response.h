#pragma once
// How an error record goes out over HTTP, as Nakama's gateway answers it.
#include "server/core/api_error.h"
#include "server/net/http_transport.h"

namespace server {

// The HTTP status Nakama's gateway answers for a code.
int HttpStatusOf(Code code);
// The error record {error, code, message} with the HTTP status of its code.
HttpResponse ErrorResponse(const ApiError& error);

}  // namespace server
