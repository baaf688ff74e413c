#pragma once
// The typed server function call of NakamaService; it reads replies as records, so it needs the parser.
#include "online/nakama_service.h"
#include "records/json_io.h"

namespace online {

template <typename Record>
void NakamaService::Call(const std::string& id, const std::string& payloadJson, std::function<void(Record)> onOk,
                         TextFn onFail) {
    CallRpc(
        id, payloadJson,
        [onOk = std::move(onOk)](const std::string& payload) {
            if (onOk) onOk(records::FromJsonText<Record>(payload).value_or(Record{}));
        },
        std::move(onFail));
}

}  // namespace online
