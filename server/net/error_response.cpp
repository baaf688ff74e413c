/*
 * Turns an API error into an HTTP reply, with the status chosen by its code and a JSON body built
 * from its message, code and any refusal.
 */
#include "server/net/error_response.h"

#include "records/json_io.h"
#include "records/server_records.h"

namespace server {

int HttpStatusOf(Code code) {
    switch (code) {
        case Code::Ok:
            return 200;
        case Code::InvalidArgument:
        case Code::FailedPrecondition:
            return 400;
        case Code::Unauthenticated:
            return 401;
        case Code::PermissionDenied:
            return 403;
        case Code::NotFound:
            return 404;
        case Code::AlreadyExists:
            return 409;
        case Code::ResourceExhausted:
            return 429;
        case Code::Unavailable:
            return 503;
        // Internal shares the 500 below with values that match no case.
        case Code::Internal:
            break;
    }
    return 500;
}

HttpResponse ErrorResponse(const ApiError& error) {
    // The body carries the code's own enum number, not the HTTP status from HttpStatusOf.
    records::RpcError body{error.message, static_cast<int>(error.code), error.message};
    if (!error.refusal.empty()) body.refusal = error.refusal;
    return {HttpStatusOf(error.code), records::ToJsonText(body)};
}

}  // namespace server
