#pragma once
// The typed server function call of NakamaClient; it reads replies as records, so it needs the parser.
#include "online/nakama_client.h"
#include "records/json_io.h"

namespace online {

template <typename Record>
engine::Routine NakamaClient::CallRoutine(std::string id, std::string payload,
                                          std::function<void(Record)> onOk, TextFn onFail) {
    return RpcRoutine(
        std::move(id), std::move(payload),
        [onOk = std::move(onOk)](const std::string& answer) {
            if (onOk) onOk(records::FromJsonText<Record>(answer).value_or(Record{}));
        },
        std::move(onFail));
}

}  // namespace online
