#pragma once

#include "storage/rsStorage.h"
#include "tests/common/TestFiles.h"

#include <string>
#include <utility>
#include <vector>

// A back-end that keeps its "file" in memory: a list of key paths and values.
class MemoryData : public TrsStorageData
{
public:
    std::vector<std::pair<std::string, TrsKeyValue>> Keys;
    int Loads = 0;
    int Saves = 0;
    bool FailSave = false;

    // Storages being destroyed still save through this back-end's own DoSave.
    ~MemoryData() override { DetachAllStorages(); }

protected:
    void DoLoad() override
    {
        ++Loads;
        TrsStorage* storage = GetStorage();
        for (const auto& [path, value] : Keys) {
            const int index = storage->FindKey(path, true);
            if (index >= 0)
                storage->GetKeyRecord(index).Value = value;
        }
    }
    void DoSave() override
    {
        ++Saves;
        if (FailSave)
            throw EFCreateError("Cannot create file \"memory\". No room");
        Keys.clear();
        TrsStorage* storage = GetStorage();
        for (int i = 0; i < storage->TotalKeyCount(); ++i) {
            storage->KeyWrapper().SetCurrentIndex(i);
            Keys.emplace_back(storage->KeyWrapper().FullPath(), storage->GetKeyRecord(i).Value);
        }
    }
};

// A client that records what it is told.
class RecordingClient : public TrsStorageClient
{
public:
    explicit RecordingClient(TrsClientNotifications kinds) { notifications_ = kinds; }
    std::vector<std::pair<TrsClientNotification, std::string>> Seen;
    void StorageNotify(TrsClientNotification kind, const std::string& text, int) override
    {
        Seen.emplace_back(kind, text);
    }
};

// The full paths of all keys, in the order of the key array.
inline std::vector<std::string> KeyPaths(TrsStorage& storage)
{
    std::vector<std::string> paths;
    for (int i = 0; i < storage.TotalKeyCount(); ++i) {
        storage.KeyWrapper().SetCurrentIndex(i);
        paths.push_back(storage.KeyWrapper().FullPath());
    }
    return paths;
}

using kinemo::test::ErrorOf;
