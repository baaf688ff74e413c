/*
 * Keeps the agreed and kept copies as JSON objects in the settings store, flushing after each
 * write or delete; a record that does not parse, or whose save text does not, reads as absent.
 */
#include "online/agreed_copies.h"

#include "engine/json.h"

namespace online {

void AgreedCopies::SetAgreed(const std::string& account, const std::string& saveText) {
    Write(AgreedKey, {account, saveText, ""});
}

void AgreedCopies::ApplyToAgreed(const std::function<void(progression::SaveData&)>& change) {
    auto copy = Agreed();
    // With no agreed copy there is nothing to keep in step, so the change is not called.
    if (!copy) return;
    progression::SaveData save = progression::SaveData::FromText(copy->save);
    change(save);
    copy->save = save.ToJsonText();
    Write(AgreedKey, *copy);
}

void AgreedCopies::DropAgreed() {
    store.DeleteKey(AgreedKey);
    store.Flush();
}

void AgreedCopies::SetKept(const AccountCopy& copy) {
    Write(KeptKey, copy);
}

void AgreedCopies::DropKept() {
    store.DeleteKey(KeptKey);
    store.Flush();
}

std::optional<AccountCopy> AgreedCopies::Read(const char* key) const {
    auto object = engine::ParseObject(store.GetString(key));
    if (!object) return std::nullopt;
    AccountCopy copy;
    engine::ReadField(*object, "account", copy.account);
    engine::ReadField(*object, "save", copy.save);
    engine::ReadField(*object, "agreed", copy.agreed);
    if (!engine::ParseObject(copy.save)) return std::nullopt;
    return copy;
}

void AgreedCopies::Write(const char* key, const AccountCopy& copy) {
    // string_view compares the text, not the addresses. Writing the kept copy leaves the count
    // alone, so it does not make PullCloud discard its answer.
    if (key == std::string_view(AgreedKey)) ++changes;
    engine::Json object = {{"account", copy.account}, {"save", copy.save}, {"agreed", copy.agreed}};
    store.SetString(key, engine::DumpJson(object));
    store.Flush();
}

}  // namespace online
