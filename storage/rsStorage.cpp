// The storage tree: sorted key and section arrays, path resolution, caches,
// life cycle, section operations and cursors.

#include "storage/rsStorage.h"

#include <QtGlobal>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

// Suspends a storage's client notifications for a scope.
class NotificationPause
{
public:
    // The previous setting is kept and put back, so nested pauses end with the outer one's state:
    // an inner pause restores false and only the outermost restores true.
    explicit NotificationPause(TrsClientList& list) : list_(list), was_(list.NotificationsEnabled)
    {
        list_.NotificationsEnabled = false;
    }
    ~NotificationPause() { list_.NotificationsEnabled = was_; }

private:
    TrsClientList& list_;
    bool was_;
};

// Sets a bit in a state word for a scope and clears it at the end only if this object set it, so a
// nested use of the same bit leaves it to the outer one. A flag of 0 changes nothing, which Merge
// uses when it runs inside Load.
class StateFlag
{
public:
    StateFlag(unsigned& state, unsigned flag) : state_(state), flag_(flag), set_((state & flag) == 0)
    {
        state_ |= flag_;
    }
    ~StateFlag()
    {
        if (set_)
            state_ &= ~flag_;
    }

private:
    unsigned& state_;
    unsigned flag_;
    bool set_;
};

// Restores a storage's RootSection when the scope ends, also on failure.
class RootSectionKeeper
{
public:
    explicit RootSectionKeeper(TrsStorage& storage) : storage_(storage), saved_(storage.RootSection()) {}
    // An exception from SetRootSection is swallowed because a destructor is noexcept, and one
    // leaving it would end the program through std::terminate.
    ~RootSectionKeeper()
    {
        try {
            storage_.SetRootSection(saved_);
        } catch (...) {
        }
    }

private:
    TrsStorage& storage_;
    std::string saved_;
};

// String and Binary keys keep their bytes in a buffer reached through Text() and Bytes; every
// other type keeps a fixed-size value in Data (see DataSizeOf).
bool IsReferenceType(uint16_t type)
{
    return type == kvtString || type == kvtBinary;
}

// The deepest nesting EncodeSection and DecodeSection follow before raising, which bounds their
// recursion on a deep tree or a malformed block.
constexpr int kMaxSectionDepth = 256;

// Walks a section path from a start section (id 0: the top level): leading
// separators are skipped, one separator stands between names and a trailing
// one ends the path. child(parent id, name) gives the id of the named
// subsection or -1. The result is the id reached, or -1 when a name is
// missing or empty ('A\\B').
template <class Child> int32_t WalkSectionPath(const std::string& path, int32_t startId, Child child)
{
    // Leading separators are only skipped here: whether the walk starts at the top level is
    // decided by the caller's startId.
    size_t pos = 0;
    while (pos < path.size() && IsPathDelimiter(path[pos]))
        ++pos;
    int32_t reached = startId;
    while (pos < path.size()) {
        const std::string segment = NextPathSegment(path, pos);
        if (segment.empty())
            return -1;
        reached = child(reached, segment);
        // Stops when a name is missing, or when pos is at the last character or past it, so that
        // only a trailing separator or nothing is left; otherwise ++pos steps over the one
        // separator after the name.
        if (reached < 0 || pos >= path.size() - 1)
            return reached;
        ++pos;
    }
    // A path of separators alone never enters the loop and returns startId unchanged.
    return reached;
}

} // namespace

// ---------------------------------------------------------------- clients

int TrsClientList::AddClient(TrsStorageClient* client)
{
    // A client already listed keeps its place and its subscriptions, and its existing index is
    // returned.
    auto it = std::find(clients_.begin(), clients_.end(), client);
    if (it != clients_.end())
        return static_cast<int>(it - clients_.begin());
    clients_.push_back(client);
    // Bit k of the client's Notifications() mask puts it on the subscriber list for notification
    // kind k: a mask of 5 subscribes it to kinds 0 and 2.
    for (int kind = 0; kind < kClientNotificationKinds; ++kind)
        if (client->Notifications() & (1u << kind))
            subscribers_[kind].push_back(client);
    return static_cast<int>(clients_.size()) - 1;
}

void TrsClientList::RemoveClient(TrsStorageClient* client)
{
    // An unknown client is ignored; a listed one leaves every subscriber list as well as the
    // client list.
    auto it = std::find(clients_.begin(), clients_.end(), client);
    if (it == clients_.end())
        return;
    for (auto& list : subscribers_)
        list.erase(std::remove(list.begin(), list.end(), client), list.end());
    clients_.erase(it);
}

void TrsClientList::Notify(TrsClientNotification kind, const std::string& text, int number)
{
    if (!NotificationsEnabled || kind < 0 || kind >= kClientNotificationKinds)
        return;
    // A handler may leave the list while it is being notified.
    const std::vector<TrsStorageClient*> subscribers = subscribers_[kind];
    // Each client on the copy is checked against the live list, so one removed by an earlier
    // handler in this round is skipped; one added during the round is heard from the next
    // notification on.
    for (TrsStorageClient* client : subscribers)
        if (std::find(clients_.begin(), clients_.end(), client) != clients_.end() && client->NotifyActive())
            client->StorageNotify(kind, text, number);
}

int TrsClientList::IndexOfClient(const QObject* client) const
{
    for (size_t i = 0; i < clients_.size(); ++i)
        if (clients_[i] == client)
            return static_cast<int>(i);
    return -1;
}

TrsStorageClient* TrsClientList::ClientAt(int index) const
{
    return index >= 0 && index < Count() ? clients_[static_cast<size_t>(index)] : nullptr;
}

bool TrsClientList::HasSubscribers(TrsClientNotification kind) const
{
    return kind >= 0 && kind < kClientNotificationKinds && !subscribers_[kind].empty();
}

void TrsClientList::ClearClients()
{
    clients_.clear();
    for (auto& list : subscribers_)
        list.clear();
}

TrsStorageClient::TrsStorageClient(QObject* parent) : QObject(parent) {}

TrsStorageClient::~TrsStorageClient()
{
    // Leaving the list on destruction keeps the storage from calling a destroyed client; the
    // storage's destructor sets storage_ to null first, so this step is skipped when the storage
    // goes first.
    if (storage_)
        storage_->Clients().RemoveClient(this);
}

void TrsStorageClient::SetStorage(TrsStorage* storage)
{
    // Attaching to the same storage again does nothing; otherwise the client leaves the old
    // storage's list before joining the new one, so it is heard by one storage at a time.
    if (storage == storage_)
        return;
    if (storage_)
        storage_->Clients().RemoveClient(this);
    storage_ = storage;
    if (storage_)
        storage_->Clients().AddClient(this);
}

// The default handler ignores every notification.
void TrsStorageClient::StorageNotify(TrsClientNotification, const std::string&, int) {}

// ---------------------------------------------------------------- section wrapper

void TrsSectionWrapper::SetIndex(int index)
{
    // An index that names no record of the storage becomes -1, after which Record() is null and
    // Name and SectionPath give empty strings.
    index_ = storage_ && storage_->GetSectionRecord(index) ? index : -1;
}

const TrsSectionItem* TrsSectionWrapper::Record() const
{
    return storage_ ? storage_->GetSectionRecord(index_) : nullptr;
}

std::string TrsSectionWrapper::SectionPath() const
{
    return Record() ? storage_->GetSectionPath(index_) : std::string();
}

std::string TrsSectionWrapper::Name() const
{
    const TrsSectionItem* record = Record();
    return record ? record->Name : std::string();
}

// ---------------------------------------------------------------- storage

TrsStorage::TrsStorage(QObject* parent)
    : QObject(parent), keyWrapper_(std::make_unique<TrsKeyWrapper>(this)),
      sectionWrapper_(std::make_unique<TrsSectionWrapper>(this)), clients_(std::make_unique<TrsClientList>())
{
}

TrsStorage::~TrsStorage()
{
    // Set before Close, so CloseIfDestroying, when called from here on, does close.
    destroying_ = true;
    try {
        Close();
    } catch (const std::exception& e) {
        // Nothing can be raised from here; the failure is at least not silent.
        qWarning("TrsStorage: saving on close failed: %s", e.what());
    }
    // Clearing removes keys and may reach OnKeyDeletion; nothing it raises may leave the
    // destructor.
    try {
        Clear();
    } catch (...) {
    }
    // Clients are unhooked directly rather than through RemoveClient, so their own destructors
    // later find storage_ null and do not call back into this object.
    for (int i = 0; i < clients_->Count(); ++i)
        clients_->ClientAt(i)->storage_ = nullptr;
    clients_->ClearClients();
    // Lets the data object forget this storage through ForgetStorage.
    SetStorageData(nullptr);
    encryptor_ = nullptr;
}

void TrsStorage::Notify(TrsClientNotification kind, const std::string& text)
{
    clients_->Notify(kind, text, 0);
}

void TrsStorage::SetActive(bool active)
{
    // Setting the current state again is no change, but deactivating twice still resets the key
    // wrapper's stream.
    if (active == active_) {
        if (!active)
            keyWrapper_->ResetStream(false);
        return;
    }
    if (active) {
        // While the owner is still being loaded, the load waits for Loaded(); active_ is set
        // either way, so SetActive(true) again before Loaded() is a no-op.
        if (componentLoading_) {
            deferredLoad_ = true;
        } else {
            deferredLoad_ = false;
            Load();
        }
        active_ = true;
    } else {
        // With soSaveOnClose the contents are saved before deactivating; if saving raises, the
        // stream is reset, active_ stays true and the error goes to the caller.
        if (options_ & soSaveOnClose) {
            try {
                Save();
            } catch (...) {
                keyWrapper_->ResetStream(false);
                throw;
            }
        }
        active_ = false;
        keyWrapper_->ResetStream(false);
    }
}

void TrsStorage::Loaded()
{
    // Ends the loading phase and runs a load that SetActive put off, once.
    componentLoading_ = false;
    if (deferredLoad_) {
        deferredLoad_ = false;
        Load();
    }
}

void TrsStorage::CloseIfDestroying()
{
    if (destroying_)
        Close();
}

void TrsStorage::Load()
{
    // Clear then Merge: ssLoading stays set through both, which tells Merge this is a full load
    // and not a merge into the present contents.
    StateFlag flag(state_, ssLoading);
    Clear();
    Merge();
}

void TrsStorage::Merge()
{
    // Merge reads the data object's contents on top of what the storage holds; only when no load
    // is under way does it mark the state ssMerging.
    const bool merging = (state_ & ssLoading) == 0;
    StateFlag flag(state_, merging ? ssMerging : 0);
    // OnBeforeLoad and OnAfterLoad run even when no data object is set.
    if (OnBeforeLoad)
        OnBeforeLoad(this);
    if (storageData_) {
        {
            // Clients hear nothing while the data object fills the storage key by key; the pause
            // ends at the closing brace, before the one scnLoad below.
            NotificationPause pause(*clients_);
            storageData_->AttachStorage(this);
            storageData_->Load();
            if (encryptor_ && encryptor_->IsActive())
                encryptor_->AfterReadOrWrite(*this);
        }
        Notify(scnLoad, std::string());
    }
    if (OnAfterLoad)
        OnAfterLoad(this);
}

void TrsStorage::Save()
{
    // The save events run with or without a data object; with one, the encryptor's BeforeWrite
    // runs before the write and its AfterReadOrWrite after it, the same hook Merge runs after
    // reading.
    StateFlag flag(state_, ssSaving);
    if (OnBeforeSave)
        OnBeforeSave(this);
    if (storageData_) {
        if (encryptor_ && encryptor_->IsActive())
            encryptor_->BeforeWrite(*this);
        storageData_->AttachStorage(this);
        storageData_->Save();
        if (encryptor_ && encryptor_->IsActive())
            encryptor_->AfterReadOrWrite(*this);
    }
    if (OnAfterSave)
        OnAfterSave(this);
}

void TrsStorage::Clear()
{
    // With notifications paused, the key removal below reaches only OnKeyDeletion, if set, through
    // KeyEventsHeard; clients get the single scnClear at the end.
    StateFlag flag(state_, ssClearing);
    {
        NotificationPause pause(*clients_);
        if (!keys_.empty())
            RemoveKeys(0, TotalKeyCount());
        // Swapping with empty vectors releases the memory, which reserve never gives back; the
        // capacity counters are zeroed to match.
        std::vector<TrsKeyItem>().swap(keys_);
        keyCapacity_ = 0;
        std::vector<TrsSectionItem>().swap(sections_);
        sectionCapacity_ = 0;
        rootSection_.clear();
        currentSection_ = -1;
        // Section ids restart from 1 on the next insert, as no key or section refers to the old
        // ones any more.
        sectionIdCounter_ = 0;
        lastSectionPath_.valid = false;
        lastKey_.valid = false;
        keyCursor_ = {};
        sectionCursor_ = -1;
        sectionWrapper_->SetIndex(-1);
        // Both arrays are empty, so both cached ranges become -1.
        RefreshRanges();
    }
    Notify(scnClear, std::string());
}

void TrsStorage::SetStorageData(TrsStorageData* data)
{
    // The same object again is no change; a replaced one is told to forget this storage before the
    // new one is attached.
    if (data == storageData_)
        return;
    if (storageData_)
        storageData_->ForgetStorage(this);
    storageData_ = data;
    if (storageData_)
        storageData_->AttachStorage(this);
}

// ---------------------------------------------------------------- arrays and caches

void TrsStorage::ApplyCapacityRule(int& capacity, int count, int request)
{
    // capacity is a count kept beside the vector. When full it grows by a quarter above 64, by 16
    // above 16 and by 8 otherwise, or by request if that is more, so 100 becomes 125, 20 becomes
    // 36 and 0 becomes 8.
    int delta = 0;
    if (count == capacity) {
        delta = capacity > 64 ? capacity / 4 : (capacity > 16 ? 16 : 8);
        delta = std::max(delta, request);
    } else {
        // When not full, the spare room is halved, and an empty array drops all of it, limited by
        // request; GrowKeys(0) with 10 keys in a capacity of 40 gives 40 + (10 - 40) / 2 = 25.
        delta = count > 0 ? (count - capacity) / 2 : -capacity;
        delta = std::min(delta, request);
    }
    capacity += delta;
}

void TrsStorage::GrowKeys(int count)
{
    ApplyCapacityRule(keyCapacity_, TotalKeyCount(), count);
    // Lowering keyCapacity_ only changes the count: reserve never shrinks a vector, so memory is
    // given back only when the count reaches 0 and the vector is swapped with an empty one.
    if (keyCapacity_ == 0)
        std::vector<TrsKeyItem>().swap(keys_);
    else
        keys_.reserve(static_cast<size_t>(keyCapacity_));
}

void TrsStorage::GrowSections(int count)
{
    ApplyCapacityRule(sectionCapacity_, TotalSectionCount(), count);
    if (sectionCapacity_ == 0)
        std::vector<TrsSectionItem>().swap(sections_);
    else
        sections_.reserve(static_cast<size_t>(sectionCapacity_));
}

int32_t TrsStorage::CurrentSectionId() const
{
    // Section ids start at 1, so 0 stands for the top level, which has no record; with no current
    // section the top level is current.
    return currentSection_ >= 0 ? sections_[static_cast<size_t>(currentSection_)].Id : 0;
}

std::string TrsStorage::CurrentSectionName() const
{
    return currentSection_ >= 0 ? sections_[static_cast<size_t>(currentSection_)].Name : std::string();
}

void TrsStorage::RefreshRanges()
{
    // The cached ranges of the current section's keys and subsections go stale on every change to
    // either array or to the current section, which is why each such change ends here.
    const int32_t id = CurrentSectionId();
    GetSectionKeyRange(id, keyRange_.first, keyRange_.end);
    GetSubsectionRange(id, subsectionRange_.first, subsectionRange_.end);
}

void TrsStorage::SetCurrentSection(int index)
{
    currentSection_ = index;
    // FindKey's section path cache holds relative paths resolved against the old current section.
    lastSectionPath_.valid = false;
    RefreshRanges();
}

bool TrsStorage::GetSectionKeyRange(int32_t sectionId, int& first, int& end) const
{
    // Keys are sorted by section id and then by name, so a section's keys sit together; two binary
    // searches give the half-open range [first, end), or -1 and -1 when the section has none.
    auto lo = std::lower_bound(keys_.begin(), keys_.end(), sectionId,
                               [](const TrsKeyItem& k, int32_t id) { return k.SectionId < id; });
    auto hi = std::upper_bound(lo, keys_.end(), sectionId,
                               [](int32_t id, const TrsKeyItem& k) { return id < k.SectionId; });
    if (lo == hi) {
        first = end = -1;
        return false;
    }
    first = static_cast<int>(lo - keys_.begin());
    end = static_cast<int>(hi - keys_.begin());
    return true;
}

bool TrsStorage::GetSubsectionRange(int32_t parentId, int& first, int& end) const
{
    // The same search over sections, which are sorted by parent id and then by name, so a
    // section's children form one run.
    auto lo = std::lower_bound(sections_.begin(), sections_.end(), parentId,
                               [](const TrsSectionItem& s, int32_t id) { return s.ParentId < id; });
    auto hi = std::upper_bound(lo, sections_.end(), parentId,
                               [](int32_t id, const TrsSectionItem& s) { return id < s.ParentId; });
    if (lo == hi) {
        first = end = -1;
        return false;
    }
    first = static_cast<int>(lo - sections_.begin());
    end = static_cast<int>(hi - sections_.begin());
    return true;
}

bool TrsStorage::GetKeyRange(int& first, int& end) const
{
    first = keyRange_.first;
    end = keyRange_.end;
    return first >= 0;
}

bool TrsStorage::GetCurrentSubsectionRange(int& first, int& end) const
{
    first = subsectionRange_.first;
    end = subsectionRange_.end;
    return first >= 0;
}

void TrsStorage::GetKeyNames(std::vector<std::string>& names) const
{
    names.clear();
    // A range of -1 and -1 gives no names, through the i >= 0 test.
    for (int i = keyRange_.first; i >= 0 && i < keyRange_.end; ++i)
        names.push_back(keys_[static_cast<size_t>(i)].Name);
}

void TrsStorage::GetSectionNames(std::vector<std::string>& names) const
{
    names.clear();
    for (int i = subsectionRange_.first; i >= 0 && i < subsectionRange_.end; ++i)
        names.push_back(sections_[static_cast<size_t>(i)].Name);
}

const TrsSectionItem* TrsStorage::GetSectionRecord(int index) const
{
    return index >= 0 && index < TotalSectionCount() ? &sections_[static_cast<size_t>(index)] : nullptr;
}

int TrsStorage::FindSectionById(int first, int last, int32_t id) const
{
    // Sections are ordered by parent and name, not by id, so a section is found by id only by
    // scanning; the bounds are clamped to the array.
    first = std::max(first, 0);
    last = std::min(last, TotalSectionCount() - 1);
    for (int i = first; i <= last; ++i)
        if (sections_[static_cast<size_t>(i)].Id == id)
            return i;
    return -1;
}

int TrsStorage::IndexOfSectionId(int32_t id) const
{
    // Id 0 is the top level, which has no record.
    return id == 0 ? -1 : FindSectionById(0, TotalSectionCount() - 1, id);
}

std::string TrsStorage::GetSectionPath(int sectionIndex) const
{
    const TrsSectionItem* section = GetSectionRecord(sectionIndex);
    if (!section)
        return std::string();
    std::string path = section->Name;
    int index = sectionIndex;
    // Builds the path from the section up through its parents, joined with backslashes: with A (id
    // 1, parent 0) at index 0 and B (id 2, parent 1) at index 1, B gives A\B.
    while (section->ParentId != 0) {
        // A section gets its id after its parent has one, so the parent's own ParentId is smaller
        // and the parent sorts earlier; the search for each parent only looks below the child's
        // index.
        index = FindSectionById(0, index - 1, section->ParentId);
        section = GetSectionRecord(index);
        if (!section)
            break;
        path = section->Name + "\\" + path;
    }
    return path;
}

int TrsStorage::SearchSection(int32_t parentId, const std::string& name, bool& found) const
{
    // Orders by parent id, then by name in CompareNames order, the order the array is kept in; the
    // result is where the name is, or where it would be inserted.
    auto less = [](const TrsSectionItem& s, const std::pair<int32_t, const std::string*>& key) {
        if (s.ParentId != key.first)
            return s.ParentId < key.first;
        return CompareNames(s.Name, *key.second) < 0;
    };
    auto it = std::lower_bound(sections_.begin(), sections_.end(), std::make_pair(parentId, &name), less);
    found = it != sections_.end() && it->ParentId == parentId && CompareNames(it->Name, name) == 0;
    return static_cast<int>(it - sections_.begin());
}

int TrsStorage::InsertSection(const std::string& name, int32_t parentId)
{
    // Returns -1 while the parent is listed in removingSections_.
    if (removingSections_.count(parentId) > 0)
        return -1;
    bool found = false;
    // found is not consulted: callers insert only after SearchSection found no match, and a name
    // already present would get a second record.
    const int position = SearchSection(parentId, name, found);
    if (TotalSectionCount() == sectionCapacity_)
        GrowSections(1);
    TrsSectionItem item;
    item.Name = name;
    item.ParentId = parentId;
    item.Id = ++sectionIdCounter_;
    sections_.insert(sections_.begin() + position, std::move(item));
    // The current section keeps pointing at the same record when one is inserted at or before it;
    // FindKey's cached section index may shift too, which its id check catches.
    if (currentSection_ >= position)
        ++currentSection_;
    RefreshRanges();
    return position;
}

void TrsStorage::RemoveSections(int first, int count)
{
    if (count <= 0)
        return;
    sections_.erase(sections_.begin() + first, sections_.begin() + first + count);
    if (currentSection_ >= first && currentSection_ < first + count) {
        // RootSection keeps naming the current section, never a removed one.
        currentSection_ = -1;
        rootSection_.clear();
    } else if (currentSection_ >= first + count)
        currentSection_ -= count;
    lastSectionPath_.valid = false;
    // May lower sectionCapacity_ now that fewer sections are held.
    GrowSections(0);
    RefreshRanges();
}

int TrsStorage::SearchKey(int lo, int hi, int32_t sectionId, const std::string& name, bool& found) const
{
    // Binary search over [lo, hi) by (section id, name order).
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const TrsKeyItem& k = keys_[static_cast<size_t>(mid)];
        const bool less = k.SectionId != sectionId ? k.SectionId < sectionId : CompareNames(k.Name, name) < 0;
        if (less)
            lo = mid + 1;
        else
            hi = mid;
    }
    // found is checked at lo against the whole array, not only [lo, hi), so a hint range ending
    // just before the name still reports it.
    found = lo < TotalKeyCount() && keys_[static_cast<size_t>(lo)].SectionId == sectionId &&
            CompareNames(keys_[static_cast<size_t>(lo)].Name, name) == 0;
    return lo;
}

int TrsStorage::InsertKey(int first, int end, const std::string& name, int32_t sectionId)
{
    // Returns -1 while the section is being removed, as InsertSection does for sections.
    if (removingSections_.count(sectionId) > 0)
        return -1;
    // The hint range only narrows the search; clamped, it still holds the place
    // when it covers the section, else the whole array is searched.
    first = std::max(first, 0);
    end = std::min(end, TotalKeyCount());
    bool found = false;
    int position = SearchKey(first, end, sectionId, name, found);
    // The hint is trusted only if the place found lies between its neighbours. Example: a hint
    // covering section 3, for a key of section 7, gives its end; the key there belongs to a lower
    // section, so beforeNext fails and the whole array is searched.
    const bool afterPrevious = position == 0 || [&] {
        const TrsKeyItem& k = keys_[static_cast<size_t>(position - 1)];
        return k.SectionId != sectionId ? k.SectionId < sectionId : CompareNames(k.Name, name) < 0;
    }();
    const bool beforeNext = position >= TotalKeyCount() || [&] {
        const TrsKeyItem& k = keys_[static_cast<size_t>(position)];
        return k.SectionId != sectionId ? k.SectionId > sectionId : CompareNames(k.Name, name) >= 0;
    }();
    if (!afterPrevious || !beforeNext)
        position = SearchKey(0, TotalKeyCount(), sectionId, name, found);
    if (TotalKeyCount() == keyCapacity_)
        GrowKeys(1);
    // Like InsertSection, this inserts even when the name exists; callers search first.
    TrsKeyItem item;
    item.Name = name;
    item.SectionId = sectionId;
    keys_.insert(keys_.begin() + position, std::move(item));
    // Taken before KeyAdded, whose handlers may change the array.
    const uint64_t changes = ++keyChanges_;
    RefreshRanges();
    KeyAdded(position);
    // A handler that added or removed keys has moved the new one.
    return keyChanges_ == changes ? position : LocateKey(sectionId, name);
}

void TrsStorage::RemoveKeys(int first, int count)
{
    if (count <= 0)
        return;
    // When neither clients nor OnKeyDeletion hear deletions, the whole range goes at once.
    if (!KeyEventsHeard(scnKeyDelete)) {
        keys_.erase(keys_.begin() + first, keys_.begin() + first + count);
        ++keyChanges_;
        GrowKeys(0);
        RefreshRanges();
        return;
    }
    // Handlers may add or remove keys while they hear of a removal; the keys
    // still to go are then found again by section and name.
    std::vector<std::pair<int32_t, std::string>> doomed;
    doomed.reserve(static_cast<size_t>(count));
    for (int i = first; i < first + count; ++i)
        doomed.emplace_back(keys_[static_cast<size_t>(i)].SectionId, keys_[static_cast<size_t>(i)].Name);
    const uint64_t changes = keyChanges_;
    for (int k = 0; k < count; ++k) {
        const auto& [sectionId, name] = doomed[static_cast<size_t>(k)];
        // Keys are announced before any is erased, so each handler still finds its key; until a
        // handler changes the array, key k of the range is still at first + k.
        const int index = keyChanges_ == changes ? first + k : LocateKey(sectionId, name);
        if (index >= 0)
            KeyDeleted(index);
    }
    // If the array is unchanged, the original range goes at once. Otherwise each key is looked up
    // by section and name, and one a handler already removed is skipped.
    if (keyChanges_ == changes) {
        keys_.erase(keys_.begin() + first, keys_.begin() + first + count);
    } else {
        for (const auto& [sectionId, name] : doomed) {
            const int index = LocateKey(sectionId, name);
            if (index >= 0)
                keys_.erase(keys_.begin() + index);
        }
    }
    // Counts the removal itself, after any changes the handlers made.
    ++keyChanges_;
    GrowKeys(0);
    RefreshRanges();
}

int TrsStorage::LocateKey(int32_t sectionId, const std::string& name) const
{
    bool found = false;
    const int index = SearchKey(0, TotalKeyCount(), sectionId, name, found);
    return found ? index : -1;
}

void TrsStorage::KeyAdded(int index)
{
    AnnounceKey(index, scnKeyAdd, OnKeyAdd);
}

void TrsStorage::KeyDeleted(int index)
{
    AnnounceKey(index, scnKeyDelete, OnKeyDeletion);
}

void TrsStorage::AnnounceKey(int index, TrsClientNotification kind, const KeyEvent& event)
{
    // Section and name are copied, not referenced, because handlers may insert or remove keys and
    // move or reallocate the array.
    const int32_t sectionId = keys_[static_cast<size_t>(index)].SectionId;
    const std::string name = keys_[static_cast<size_t>(index)].Name;
    // Clients that read the key wrapper during the notification see this key.
    keyWrapper_->SetCurrentIndex(index);
    const uint64_t changes = keyChanges_;
    Notify(kind, name);
    if (!event)
        return;
    // The event's handler works on this key even when a client moved it.
    if (keyChanges_ != changes)
        keyWrapper_->SetCurrentIndex(LocateKey(sectionId, name));
    // If a client removed the key, LocateKey gives -1 and the wrapper is set to that before the
    // event runs.
    event(this, name);
}

// ---------------------------------------------------------------- paths

int TrsStorage::FindSectionFrom(const std::string& path, bool create, int start, bool fromStartAlways)
{
    // An empty path names no section and returns -1.
    if (path.empty())
        return -1;
    // Unless the caller fixes start, a path beginning with a separator starts at the top level
    // (-1) and any other at the current section.
    if (!fromStartAlways)
        start = IsPathDelimiter(path[0]) ? -1 : currentSection_;
    int reached = start;
    // reached holds the index of the deepest section walked to, which is returned; the walk itself
    // deals in ids, with 0 for the top level.
    const int32_t startId = start >= 0 ? sections_[static_cast<size_t>(start)].Id : 0;
    const int32_t id = WalkSectionPath(path, startId, [&](int32_t parentId, const std::string& name) {
        bool found = false;
        int index = SearchSection(parentId, name, found);
        if (!found) {
            if (!create)
                return -1;
            // With create, each missing name is inserted under its parent in turn, so A\B\C builds
            // B and C inside an existing A; under a section being removed InsertSection refuses
            // and the walk fails.
            index = InsertSection(name, parentId);
            if (index < 0)
                return -1;
        }
        reached = index;
        return sections_[static_cast<size_t>(index)].Id;
    });
    return id < 0 ? -1 : reached;
}

int TrsStorage::FindSection(const std::string& path, bool create)
{
    return FindSectionFrom(path, create, -1, false);
}

int TrsStorage::FindKey(const std::string& path, bool create)
{
    // Splits at the last backslash or slash: A\B\Width gives section A\B and key Width, \Width the
    // top level, and a bare Width the current section.
    const size_t separator = path.find_last_of("\\/");
    std::string sectionPart;
    std::string name = path;
    if (separator != std::string::npos) {
        sectionPart = path.substr(0, separator);
        name = path.substr(separator + 1);
    }
    int sectionIndex = currentSection_;
    if (sectionPart.empty()) {
        if (separator != std::string::npos)
            sectionIndex = -1;
    } else {
        // The cached section index counts only if the record at it still carries the cached id,
        // since inserts and removals shift indices; the text must also match under CompareNames.
        const TrsSectionItem* cached =
            lastSectionPath_.valid ? GetSectionRecord(lastSectionPath_.index) : nullptr;
        if (cached && cached->Id == lastSectionPath_.id &&
            CompareNames(lastSectionPath_.text, sectionPart) == 0) {
            sectionIndex = lastSectionPath_.index;
        } else {
            sectionIndex = FindSectionFrom(sectionPart, create, -1, false);
            if (sectionIndex < 0)
                return -1;
            lastSectionPath_.valid = true;
            lastSectionPath_.text = sectionPart;
            lastSectionPath_.index = sectionIndex;
            lastSectionPath_.id = sections_[static_cast<size_t>(sectionIndex)].Id;
        }
    }
    const int32_t sectionId = sectionIndex >= 0 ? sections_[static_cast<size_t>(sectionIndex)].Id : 0;
    int result = -1;
    // The cached key index is used only if it is still in range and the record there still has
    // that section and name; otherwise a search follows.
    if (lastKey_.valid && lastKey_.sectionId == sectionId && lastKey_.index < TotalKeyCount() &&
        CompareNames(lastKey_.name, name) == 0) {
        const TrsKeyItem& k = keys_[static_cast<size_t>(lastKey_.index)];
        if (k.SectionId == sectionId && CompareNames(k.Name, name) == 0)
            result = lastKey_.index;
    }
    if (result < 0) {
        int lo = 0;
        int hi = TotalKeyCount();
        // When the key's section is current and has keys, the search is narrowed to the cached key
        // range.
        if (sectionIndex == currentSection_ && keyRange_.first >= 0) {
            lo = keyRange_.first;
            hi = keyRange_.end;
        }
        bool found = false;
        const int position = SearchKey(lo, hi, sectionId, name, found);
        // A missing key is created only with create, with the whole array as InsertKey's hint.
        if (found)
            result = position;
        else if (create)
            result = InsertKey(0, TotalKeyCount(), name, sectionId);
    }
    // Both the cache and the key wrapper follow a found or created key, so the typed reads and
    // writes work on it through the wrapper.
    if (result >= 0) {
        lastKey_.valid = true;
        lastKey_.index = result;
        lastKey_.sectionId = sectionId;
        lastKey_.name = name;
        keyWrapper_->SetCurrentIndex(result);
    }
    return result;
}

TrsKeyWrapper* TrsStorage::Wrapper(const std::string& path, bool create)
{
    // Each call hands back the same wrapper object, moved to the key, so a pointer from an earlier
    // call follows the latest lookup.
    return FindKey(path, create) >= 0 ? keyWrapper_.get() : nullptr;
}

void TrsStorage::SetRootSection(const std::string& path)
{
    // The path is always taken from the top level and created if missing; the empty path makes the
    // top level current. rootSection_ keeps the text as given.
    const int index = path.empty() ? -1 : FindSectionFrom(path, true, -1, true);
    rootSection_ = path;
    SetCurrentSection(index);
    Notify(scnRootSectionChanged, path);
}

bool TrsStorage::OpenSection(const std::string& path)
{
    // Relative to the current section even after leading separators, which WalkSectionPath skips;
    // nothing is created, and a missing path gives false.
    const int index = FindSectionFrom(path, false, currentSection_, true);
    if (index < 0)
        return false;
    // The opened path is appended to the root text, so CloseSection can cut it off again one level
    // at a time.
    rootSection_ = rootSection_.empty() ? path : rootSection_ + "\\" + path;
    SetCurrentSection(index);
    return true;
}

bool TrsStorage::CloseSection()
{
    // Gives false at the top level; a section whose parent is the top level clears the root text.
    if (currentSection_ < 0)
        return false;
    const int32_t parentId = sections_[static_cast<size_t>(currentSection_)].ParentId;
    if (parentId == 0) {
        rootSection_.clear();
        SetCurrentSection(-1);
        return true;
    }
    // A trailing separator is no level of its own.
    while (!rootSection_.empty() && IsPathDelimiter(rootSection_.back()))
        rootSection_.pop_back();
    const size_t separator = rootSection_.find_last_of("\\/");
    rootSection_ = separator == std::string::npos ? std::string() : rootSection_.substr(0, separator);
    // The parent's index is below the current one, by the id order GetSectionPath relies on.
    SetCurrentSection(FindSectionById(0, currentSection_ - 1, parentId));
    return true;
}

bool TrsStorage::CreateSection(const std::string& path)
{
    // The notification carries the section's full path and goes out whether the section was new or
    // already there.
    const int index = FindSection(path, true);
    if (index < 0)
        return false;
    Notify(scnSectionAdd, GetSectionPath(index));
    return true;
}

bool TrsStorage::SectionExists(const std::string& path)
{
    return FindSection(path, false) >= 0;
}

// ---------------------------------------------------------------- key operations

std::string TrsStorage::ReadString(const std::string& path, const std::string& defaultValue)
{
    // A missing key or section gives defaultValue and creates nothing; a found key moves the key
    // wrapper and FindKey's cache, as every read below does.
    TrsKeyWrapper* w = Wrapper(path, false);
    return w ? w->AsString() : defaultValue;
}

int32_t TrsStorage::ReadInteger(const std::string& path, int32_t defaultValue)
{
    TrsKeyWrapper* w = Wrapper(path, false);
    return w ? w->AsInteger() : defaultValue;
}

int64_t TrsStorage::ReadInt64(const std::string& path, int64_t defaultValue)
{
    TrsKeyWrapper* w = Wrapper(path, false);
    return w ? w->AsInt64() : defaultValue;
}

double TrsStorage::ReadFloat(const std::string& path, double defaultValue)
{
    TrsKeyWrapper* w = Wrapper(path, false);
    return w ? w->AsFloat() : defaultValue;
}

Currency TrsStorage::ReadCurrency(const std::string& path, Currency defaultValue)
{
    TrsKeyWrapper* w = Wrapper(path, false);
    return w ? w->AsCurrency() : defaultValue;
}

TDateTime TrsStorage::ReadDateTime(const std::string& path, TDateTime defaultValue)
{
    TrsKeyWrapper* w = Wrapper(path, false);
    return w ? w->AsDateTime() : defaultValue;
}

bool TrsStorage::ReadBool(const std::string& path, bool defaultValue)
{
    TrsKeyWrapper* w = Wrapper(path, false);
    return w ? w->AsBoolean() : defaultValue;
}

uintptr_t TrsStorage::ReadPointer(const std::string& path, uintptr_t defaultValue)
{
    TrsKeyWrapper* w = Wrapper(path, false);
    return w ? w->AsPointer() : defaultValue;
}

void TrsStorage::ReadPoint(const std::string& path, QPoint& point)
{
    // point is left as passed when the key is missing.
    if (TrsKeyWrapper* w = Wrapper(path, false))
        w->ReadPoint(point);
}

int TrsStorage::ReadBinary(const std::string& path, void* buffer, int size)
{
    TrsKeyWrapper* w = Wrapper(path, false);
    return w ? w->ReadBinary(buffer, size) : 0;
}

int TrsStorage::ReadStream(const std::string& path, TStream& stream)
{
    TrsKeyWrapper* w = Wrapper(path, false);
    return w ? w->ReadStream(stream) : 0;
}

QObject* TrsStorage::ReadComponent(const std::string& path, QObject* component)
{
    TrsKeyWrapper* w = Wrapper(path, false);
    return w ? w->ReadComponent(component) : nullptr;
}

bool TrsStorage::ReadPersistent(const std::string& path, QObject& object)
{
    TrsKeyWrapper* w = Wrapper(path, false);
    return w ? w->ReadPersistent(object) : false;
}

void TrsStorage::ReadValue(const std::string& path, Variant& value)
{
    TrsKeyWrapper* w = Wrapper(path, false);
    value = w ? w->AsVariant() : Variant();
}

int TrsStorage::ReadVariantArray(const std::string& path, Variant& value)
{
    TrsKeyWrapper* w = Wrapper(path, false);
    return w ? w->ReadVariantArray(value) : 0;
}

int TrsStorage::GetKeyType(const std::string& path)
{
    const int index = FindKey(path, false);
    return index >= 0 ? keys_[static_cast<size_t>(index)].Value.ValueType : -1;
}

uint16_t TrsStorage::GetKeyAttributes(const std::string& path)
{
    const int index = FindKey(path, false);
    return index >= 0 ? keys_[static_cast<size_t>(index)].Value.Attributes : 0;
}

bool TrsStorage::KeyExists(const std::string& path)
{
    return FindKey(path, false) >= 0;
}

void TrsStorage::WriteString(const std::string& path, const std::string& value)
{
    // Each write creates the key and any missing sections on its path; when that is refused, as
    // inside a section being removed, the value is dropped.
    if (TrsKeyWrapper* w = Wrapper(path, true))
        w->SetString(value);
}

void TrsStorage::WriteInteger(const std::string& path, int32_t value)
{
    if (TrsKeyWrapper* w = Wrapper(path, true))
        w->SetInteger(value);
}

void TrsStorage::WriteInt64(const std::string& path, int64_t value)
{
    if (TrsKeyWrapper* w = Wrapper(path, true))
        w->SetInt64(value);
}

void TrsStorage::WriteFloat(const std::string& path, double value)
{
    if (TrsKeyWrapper* w = Wrapper(path, true))
        w->SetFloat(value);
}

void TrsStorage::WriteCurrency(const std::string& path, Currency value)
{
    if (TrsKeyWrapper* w = Wrapper(path, true))
        w->SetCurrency(value);
}

void TrsStorage::WriteDateTime(const std::string& path, TDateTime value)
{
    if (TrsKeyWrapper* w = Wrapper(path, true))
        w->SetDateTime(value);
}

void TrsStorage::WriteBool(const std::string& path, bool value)
{
    if (TrsKeyWrapper* w = Wrapper(path, true))
        w->SetBoolean(value);
}

void TrsStorage::WritePointer(const std::string& path, uint32_t value)
{
    if (TrsKeyWrapper* w = Wrapper(path, true))
        w->SetPointer(value);
}

void TrsStorage::WritePoint(const std::string& path, QPoint point)
{
    if (TrsKeyWrapper* w = Wrapper(path, true))
        w->SetPoint(point);
}

void TrsStorage::WriteBinary(const std::string& path, const void* buffer, int size)
{
    if (TrsKeyWrapper* w = Wrapper(path, true))
        w->SetBinary(buffer, size);
}

void TrsStorage::WriteStream(const std::string& path, TStream& stream)
{
    if (TrsKeyWrapper* w = Wrapper(path, true))
        w->SetStream(stream);
}

void TrsStorage::WriteComponent(const std::string& path, const QObject& component)
{
    if (TrsKeyWrapper* w = Wrapper(path, true))
        w->WriteComponent(component);
}

void TrsStorage::WritePersistent(const std::string& path, const QObject& object)
{
    if (TrsKeyWrapper* w = Wrapper(path, true))
        w->WritePersistent(object);
}

void TrsStorage::WriteValue(const std::string& path, const Variant& value)
{
    if (TrsKeyWrapper* w = Wrapper(path, true))
        w->SetVariant(value);
}

void TrsStorage::WriteVariantArray(const std::string& path, const Variant& value)
{
    if (TrsKeyWrapper* w = Wrapper(path, true))
        w->WriteVariantArray(value);
}

void TrsStorage::SetKeyType(const std::string& path, uint16_t type)
{
    const int index = FindKey(path, false);
    if (index < 0)
        return;
    TrsKeyValue& value = keys_[static_cast<size_t>(index)].Value;
    // Text and bytes are references, the other types numbers: never mix the two.
    if (IsReferenceType(value.ValueType) != IsReferenceType(type))
        TrsKeyWrapper::Release(value);
    // Within one kind, the stored value stays and only the type word changes, so changing Integer
    // to Boolean reads the same Data.
    value.ValueType = type;
}

void TrsStorage::SetKeyAttributes(const std::string& path, uint16_t attributes)
{
    const int index = FindKey(path, false);
    if (index >= 0)
        keys_[static_cast<size_t>(index)].Value.Attributes = attributes;
}

void TrsStorage::DeleteKey(const std::string& path)
{
    // A missing key is no change.
    const int index = FindKey(path, false);
    if (index >= 0)
        RemoveKeys(index, 1);
}

void TrsStorage::AssignKeepingAttributes(TrsKeyValue& target, TrsKeyValue&& value)
{
    // The value is replaced as a whole, Attributes included, and then the target's own attributes
    // are put back.
    const uint16_t attributes = target.Attributes;
    target = std::move(value);
    target.Attributes = attributes;
}

// ---------------------------------------------------------------- bulk writer

namespace {

// A hash of a section's parent id and name that is the same for every
// spelling CompareNames takes for the same name (FNV-1a).
uint64_t SectionHash(int32_t parentId, const std::string& name)
{
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](unsigned char byte) { hash = (hash ^ byte) * 1099511628211ull; };
    // The parent id goes in byte by byte from the lowest, so the hash is the same on any byte
    // order.
    for (int shift = 0; shift < 32; shift += 8)
        mix(static_cast<unsigned char>(static_cast<uint32_t>(parentId) >> shift));
    for (const char c : name)
        mix(static_cast<unsigned char>(FoldedNameByte(c)));
    return hash;
}

// A run in strictly falling order (a file saved in the opposite order) only
// needs turning round; having no two equal records, it loses nothing.
template <class T, class Less> void TurnRoundIfFalling(std::vector<T>& run, Less less)
{
    // Each record must be strictly less than the one before; at the first pair that is not, the
    // run is returned untouched. So C, B, A under one parent becomes A, B, C, while A, A or A, C
    // stays as it is.
    for (size_t i = 1; i < run.size(); ++i)
        if (!less(run[i], run[i - 1]))
            return;
    std::reverse(run.begin(), run.end());
}

// The positions of records in the order of their group (ascending), then of
// their names in the name order, equal records in the order they come in.
// CompareNames folds case at every one of a sort's n log n comparisons: here
// each name is folded once, into one buffer, and the folded names compare as
// bytes taken unsigned, as CompareNames takes them.
template <class T, class Group> std::vector<size_t> NameOrder(const std::vector<T>& records, Group group)
{
    // All folded names share one buffer sized to their total length; each entry keeps its offset
    // and length into it.
    size_t bytes = 0;
    for (const T& record : records)
        bytes += record.Name.size();
    std::string folded(bytes, '\0');
    struct Entry
    {
        int32_t group;
        size_t at;
        size_t length;
        size_t index;
    };
    std::vector<Entry> entries;
    entries.reserve(records.size());
    size_t at = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const std::string& name = records[i].Name;
        std::transform(name.begin(), name.end(), folded.begin() + static_cast<std::ptrdiff_t>(at),
                       FoldedNameByte);
        // group gives the first sort field: the parent id for sections, the section id for keys.
        entries.push_back({group(records[i]), at, name.size(), i});
        at += name.size();
    }
    const char* names = folded.data();
    std::sort(entries.begin(), entries.end(), [names](const Entry& a, const Entry& b) {
        if (a.group != b.group)
            return a.group < b.group;
        const int byName =
            std::string_view(names + a.at, a.length).compare(std::string_view(names + b.at, b.length));
        // std::sort is not stable, so equal names are ordered by their first position: b, A, a in
        // one group give positions 1, 2, 0.
        return byName != 0 ? byName < 0 : a.index < b.index;
    });
    std::vector<size_t> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries)
        order.push_back(entry.index);
    return order;
}

// The positions of a run of records in the order less gives, equal records
// in the order of the run; less orders by group, then by name.
template <class T, class Less, class Group>
std::vector<size_t> SortedOrder(const std::vector<T>& run, Less less, Group group)
{
    // Files the program wrote come in order already.
    if (!std::is_sorted(run.begin(), run.end(), less))
        return NameOrder(run, group);
    // A run already in order gives the identity, with no copying or folding.
    std::vector<size_t> order(run.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    return order;
}

// Merges a sorted run of count records, at(j) being the j-th, into a sorted
// array from the back, so only the records behind the first new one move.
template <class T, class At, class Less>
void MergeSortedRun(std::vector<T>& into, size_t count, At at, Less less)
{
    // i counts the array's own records still to place and j the run's; the array is lengthened
    // first and filled from the back. into [A, C] with the run [B, D] becomes [A, B, C, D]: D goes
    // last, C moves up one, B lands before it and A never moves.
    size_t i = into.size();
    size_t j = count;
    into.resize(i + j);
    for (size_t k = i + j; j > 0;) {
        T& next = at(j - 1);
        // A new record equal to an existing one is placed after it.
        if (i > 0 && less(next, into[i - 1])) {
            into[--k] = std::move(into[--i]);
        } else {
            into[--k] = std::move(next);
            --j;
        }
    }
}

// The order the sections array is kept in: parent id, then name.
bool SectionLess(const TrsSectionItem& a, const TrsSectionItem& b)
{
    return a.ParentId != b.ParentId ? a.ParentId < b.ParentId : CompareNames(a.Name, b.Name) < 0;
}

// The order the keys array is kept in: section id, then name.
bool KeyLess(const TrsKeyItem& a, const TrsKeyItem& b)
{
    return a.SectionId != b.SectionId ? a.SectionId < b.SectionId : CompareNames(a.Name, b.Name) < 0;
}

int32_t ParentOf(const TrsSectionItem& section)
{
    return section.ParentId;
}

int32_t SectionOf(const TrsKeyItem& key)
{
    return key.SectionId;
}

} // namespace

bool TrsStorage::KeyEventsHeard(TrsClientNotification kind) const
{
    // Clients hear a kind only while notifications are on and someone subscribes. Listeners to
    // scnRootSectionChanged also count for key additions, since the bulk writer announces a root
    // change through the storage only when key additions are heard.
    const bool clientsHear = clients_->NotificationsEnabled &&
                             (clients_->HasSubscribers(kind) ||
                              (kind == scnKeyAdd && clients_->HasSubscribers(scnRootSectionChanged)));
    // Without listening clients, the storage's own OnKeyAdd or OnKeyDeletion event decides.
    return clientsHear || static_cast<bool>(kind == scnKeyAdd ? OnKeyAdd : OnKeyDeletion);
}

void TrsBulkWriter::Reserve(int sections, int keys)
{
    // Negative counts reserve nothing.
    newSections_.reserve(static_cast<size_t>(std::max(sections, 0)));
    newSectionHashes_.reserve(static_cast<size_t>(std::max(sections, 0)));
    GrowSectionSlots(static_cast<size_t>(std::max(sections, 0)));
    newKeys_.reserve(static_cast<size_t>(std::max(keys, 0)));
}

void TrsBulkWriter::GrowSectionSlots(size_t sections)
{
    // At most half the slots are taken.
    size_t size = 16;
    // The table size is a power of two, at least 16 and at least twice the section count: 20
    // sections need 64 slots, as 32 is less than 40.
    while (size < 2 * sections)
        size *= 2;
    // The table only grows; a smaller request keeps the present one.
    if (size <= sectionSlots_.size())
        return;
    // Slots hold a section's index plus 1, with 0 for empty, and a taken slot steps on to the
    // next; growing re-places every gathered section by its kept hash.
    sectionSlots_.assign(size, 0);
    for (size_t index = 0; index < newSections_.size(); ++index) {
        size_t slot = newSectionHashes_[index] & (size - 1);
        while (sectionSlots_[slot] != 0)
            slot = (slot + 1) & (size - 1);
        sectionSlots_[slot] = static_cast<uint32_t>(index + 1);
    }
}

int32_t TrsBulkWriter::NewSectionId(int32_t parentId, const std::string& name)
{
    // The table is grown before the mask is taken, so the slot found below belongs to the table in
    // use.
    GrowSectionSlots(newSections_.size() + 1);
    const uint64_t hash = SectionHash(parentId, name);
    const size_t mask = sectionSlots_.size() - 1;
    // Only sections gathered in this batch are in the table; GatheredSection has already searched
    // the store's own.
    size_t slot = hash & mask;
    for (; sectionSlots_[slot] != 0; slot = (slot + 1) & mask) {
        const size_t index = sectionSlots_[slot] - 1;
        const TrsSectionItem& section = newSections_[index];
        // The stored hash is compared first, so names are compared only on a likely match.
        if (newSectionHashes_[index] == hash && section.ParentId == parentId &&
            CompareNames(section.Name, name) == 0)
            return section.Id;
    }
    // The probe stopped on an empty slot, which is where the new section goes.
    sectionSlots_[slot] = static_cast<uint32_t>(newSections_.size() + 1);
    TrsSectionItem item;
    item.Name = name;
    // Ids come from the storage's counter, so they stay distinct from the ids of the store's
    // sections.
    item.Id = ++storage_.sectionIdCounter_;
    item.ParentId = parentId;
    newSections_.push_back(std::move(item));
    newSectionHashes_.push_back(hash);
    return newSections_.back().Id;
}

void TrsBulkWriter::StartGathering()
{
    // The batch takes the storage's current section and root text once; later calls before Commit
    // keep the gathered state.
    if (gathering_)
        return;
    gathering_ = true;
    currentId_ = storage_.CurrentSectionId();
    rootSection_ = storage_.RootSection();
}

int32_t TrsBulkWriter::GatheredSection(const std::string& path, int32_t startId)
{
    return WalkSectionPath(path, startId, [this](int32_t parentId, const std::string& name) {
        bool found = false;
        const int index = storage_.SearchSection(parentId, name, found);
        // A name under an existing section is looked up in the store; under a new one it can only
        // be new, as no stored section has that parent id.
        return found ? storage_.sections_[static_cast<size_t>(index)].Id : NewSectionId(parentId, name);
    });
}

void TrsBulkWriter::SetRootSection(const std::string& path)
{
    // While anyone hears key additions, the batch is committed and the storage's own
    // SetRootSection runs, so its notification goes out and later writes raise their events.
    if (storage_.KeyEventsHeard(scnKeyAdd)) {
        Commit();
        storage_.SetRootSection(path);
        return;
    }
    StartGathering();
    rootSection_ = path;
    // Taken from the top level, as the storage's SetRootSection does; a path with an empty name
    // falls back to the top level (0) instead of failing.
    currentId_ = path.empty() ? 0 : std::max(GatheredSection(path, 0), 0);
}

void TrsBulkWriter::WriteKey(const std::string& path, TrsKeyValue value)
{
    // With listeners, each write goes straight into the store so KeyAdded runs for it; an existing
    // key keeps its attributes.
    if (storage_.KeyEventsHeard(scnKeyAdd)) {
        Commit();
        const int index = storage_.FindKey(path, true);
        if (index >= 0)
            TrsStorage::AssignKeepingAttributes(storage_.keys_[static_cast<size_t>(index)].Value,
                                                std::move(value));
        return;
    }
    StartGathering();
    const size_t separator = path.find_last_of("\\/");
    TrsKeyItem key;
    key.SectionId = currentId_;
    // A separator at position 0, as in \Width, names the top level.
    if (separator == 0) {
        key.SectionId = 0;
    } else if (separator != std::string::npos) {
        // As FindKey: the section part starts at the top level when it begins
        // with a separator, and separators alone name no section.
        const std::string sectionPart = path.substr(0, separator);
        key.SectionId = GatheredSection(sectionPart, IsPathDelimiter(sectionPart[0]) ? 0 : currentId_);
        // An empty name in the section part (-1), or a section part of separators alone (0), drops
        // the write, as FindKey finds no key for either.
        if (key.SectionId <= 0)
            return;
    }
    key.Name = separator == std::string::npos ? path : path.substr(separator + 1);
    key.Value = std::move(value);
    // New keys start without attributes; at commit an existing key keeps its own.
    key.Value.Attributes = 0;
    newKeys_.push_back(std::move(key));
}

void TrsBulkWriter::Commit()
{
    // With nothing gathered there is nothing to do.
    if (!gathering_)
        return;
    gathering_ = false;
    // Sections go in before the current section's index is looked up from its id below; keys need
    // only the ids.
    CommitSections();
    CommitKeys();
    TrsStorage& s = storage_;
    // The root text is set directly and no scnRootSectionChanged is sent, which is why root
    // changes are gathered only while no one would hear them.
    s.rootSection_ = rootSection_;
    s.currentSection_ = s.IndexOfSectionId(currentId_);
    s.lastSectionPath_.valid = false;
    s.RefreshRanges();
}

void TrsBulkWriter::CommitSections()
{
    if (newSections_.empty())
        return;
    // With 8 sections held in a capacity of 8 and 20 gathered, the loop below goes 8, 16, 24, 40,
    // the first size that holds 28.
    TrsStorage& s = storage_;
    // Room as inserting the sections one by one would have left it.
    while (s.sectionCapacity_ < s.TotalSectionCount() + static_cast<int>(newSections_.size()))
        s.ApplyCapacityRule(s.sectionCapacity_, s.sectionCapacity_, 1);
    // Sections are new once each, so no two are equal; into an empty store
    // they are the array.
    TurnRoundIfFalling(newSections_, SectionLess);
    // Gathered in write order, the sections are sorted by parent and name only when turning them
    // round did not already order them.
    if (!std::is_sorted(newSections_.begin(), newSections_.end(), SectionLess)) {
        // With the room the gathered array has, which it may hand over below.
        std::vector<TrsSectionItem> sorted;
        sorted.reserve(newSections_.capacity());
        for (const size_t index : NameOrder(newSections_, ParentOf))
            sorted.push_back(std::move(newSections_[index]));
        newSections_.swap(sorted);
    }
    // An empty store takes the gathered array whole when it has the room; newSections_ is then the
    // old empty array, so the merge below moves nothing.
    if (s.sections_.empty() && newSections_.capacity() >= size_t(s.sectionCapacity_))
        s.sections_.swap(newSections_);
    s.sections_.reserve(static_cast<size_t>(s.sectionCapacity_));
    MergeSortedRun(
        s.sections_, newSections_.size(), [this](size_t j) -> TrsSectionItem& { return newSections_[j]; },
        SectionLess);
    // Clearing the table keeps its size for the next batch.
    newSections_.clear();
    newSectionHashes_.clear();
    std::fill(sectionSlots_.begin(), sectionSlots_.end(), 0);
}

void TrsBulkWriter::CommitKeys()
{
    if (newKeys_.empty())
        return;
    TrsStorage& s = storage_;
    // The key wrapper ends on the last key written, as after a typed write.
    const int32_t lastSection = newKeys_.back().SectionId;
    const std::string lastName = newKeys_.back().Name;
    // A name written twice keeps its first spelling and takes its last value;
    // a key the store holds already keeps its spelling and attributes.
    TurnRoundIfFalling(newKeys_, KeyLess);
    const std::vector<size_t> order = SortedOrder(newKeys_, KeyLess, SectionOf);
    std::vector<size_t> added;
    added.reserve(order.size());
    // Equal keys lie next to each other in this order; [i, end) is one such group, in write order
    // because the sort keeps it.
    for (size_t i = 0; i < order.size();) {
        size_t end = i + 1;
        while (end < order.size() && !KeyLess(newKeys_[order[i]], newKeys_[order[end]]))
            ++end;
        TrsKeyItem& first = newKeys_[order[i]];
        // The first spelling takes the value written last: writing Width = 1, then WIDTH = 2,
        // leaves one key Width holding 2.
        if (end - 1 > i)
            first.Value = std::move(newKeys_[order[end - 1]].Value);
        bool found = false;
        // Each group is looked up in the store as it was before this commit, as no key has been
        // added yet.
        const int index = s.SearchKey(0, s.TotalKeyCount(), first.SectionId, first.Name, found);
        if (found)
            TrsStorage::AssignKeepingAttributes(s.keys_[static_cast<size_t>(index)].Value,
                                                std::move(first.Value));
        else
            added.push_back(order[i]);
        i = end;
    }
    // Room as inserting the keys one by one would have left it.
    while (s.keyCapacity_ < s.TotalKeyCount() + static_cast<int>(added.size()))
        s.ApplyCapacityRule(s.keyCapacity_, s.keyCapacity_, 1);
    // Into an empty store, keys written in order and once each are the array.
    if (s.keys_.empty() && added.size() == newKeys_.size() && newKeys_.capacity() >= size_t(s.keyCapacity_) &&
        std::is_sorted(newKeys_.begin(), newKeys_.end(), KeyLess))
        s.keys_.swap(newKeys_);
    // reserve only grows; after the swap, keys_ already has this room.
    s.keys_.reserve(static_cast<size_t>(s.keyCapacity_));
    // After a swap, newKeys_ is the old empty array and the positions in added point at nothing,
    // hence a count of 0.
    MergeSortedRun(
        s.keys_, newKeys_.empty() ? 0 : added.size(),
        [&](size_t j) -> TrsKeyItem& { return newKeys_[added[j]]; }, KeyLess);
    newKeys_.clear();
    // Counts the commit as one change to the key array.
    ++s.keyChanges_;
    // The last key written becomes the cached key and the wrapper's key, so a following FindKey
    // for it hits the cache.
    const int index = s.LocateKey(lastSection, lastName);
    s.lastKey_.valid = index >= 0;
    s.lastKey_.index = index;
    s.lastKey_.sectionId = lastSection;
    s.lastKey_.name = lastName;
    if (index >= 0)
        s.keyWrapper_->SetCurrentIndex(index);
}

// ---------------------------------------------------------------- section operations

void TrsStorage::RemoveSectionTree(int sectionIndex, bool removeItself)
{
    // Depth first with a stack of its own, so no tree is too deep to remove:
    // the subsections of a level are emptied from the last to the first, then
    // their records go at once, then the level's own keys. Sections are held
    // by id, since key events may insert records anywhere.
    struct Level
    {
        int32_t id;
        std::vector<int32_t> subsections;
    };
    std::vector<Level> stack;
    auto enter = [this, &stack](int32_t id) {
        Level level{id, {}};
        int first = -1;
        int end = -1;
        if (GetSubsectionRange(id, first, end))
            for (int i = first; i < end; ++i)
                level.subsections.push_back(sections_[static_cast<size_t>(i)].Id);
        stack.push_back(std::move(level));
    };
    // Index -1 stands for the top level: the whole store is emptied, and there is no record of its
    // own to remove.
    const int32_t rootId = sectionIndex >= 0 ? sections_[static_cast<size_t>(sectionIndex)].Id : 0;
    // Key events may write anywhere; what they would write into the tree
    // being removed is refused, or it would be left behind without a parent.
    const std::vector<int32_t> tree = SectionTreeIds(rootId);
    // A multiset, so overlapping removals, such as a key event removing part of this tree, each
    // take back only their own entries.
    removingSections_.insert(tree.begin(), tree.end());
    struct Release
    {
        std::unordered_multiset<int32_t>& removing;
        const std::vector<int32_t>& ids;
        // Runs on every exit, also when a handler raises, so the ids are freed.
        ~Release()
        {
            for (const int32_t id : ids)
                removing.erase(removing.find(id));
        }
    } release{removingSections_, tree};
    enter(rootId);
    while (!stack.empty()) {
        // A level whose subsections are all done is finished: its children's records, already
        // emptied, go as one block, then its own keys.
        std::vector<int32_t>& pending = stack.back().subsections;
        if (!pending.empty()) {
            const int32_t next = pending.back();
            pending.pop_back();
            enter(next);
            continue;
        }
        const int32_t id = stack.back().id;
        stack.pop_back();
        int first = -1;
        int end = -1;
        if (GetSubsectionRange(id, first, end))
            RemoveSections(first, end - first);
        if (GetSectionKeyRange(id, first, end))
            RemoveKeys(first, end - first);
    }
    // The root record is found again by id, since its index has moved with the removals.
    const int index = removeItself && rootId != 0 ? IndexOfSectionId(rootId) : -1;
    if (index >= 0)
        RemoveSections(index, 1);
}

std::vector<int32_t> TrsStorage::SectionTreeIds(int32_t rootId) const
{
    // Breadth first, root first: each id's children are appended and visited in turn.
    std::vector<int32_t> ids{rootId};
    for (size_t i = 0; i < ids.size(); ++i) {
        int first = -1;
        int end = -1;
        if (GetSubsectionRange(ids[i], first, end))
            for (int k = first; k < end; ++k)
                ids.push_back(sections_[static_cast<size_t>(k)].Id);
    }
    return ids;
}

void TrsStorage::ClearSection()
{
    {
        // Clients hear none of the key removals inside; the single scnSectionClear follows. A
        // current section of -1 empties the whole store.
        NotificationPause pause(*clients_);
        RemoveSectionTree(currentSection_, false);
    }
    Notify(scnSectionClear, GetSectionPath(currentSection_));
}

void TrsStorage::ClearSectionPath(const std::string& path)
{
    const std::string saved = rootSection_;
    // SetRootSection creates the path if missing, so clearing a missing section leaves it created
    // and empty; the previous root text is set again afterwards.
    SetRootSection(path);
    ClearSection();
    SetRootSection(saved);
}

void TrsStorage::DeleteSection(const std::string& path)
{
    const int index = FindSection(path, false);
    if (index < 0)
        return;
    // Path and id are taken before the tree and its records go.
    const std::string fullPath = GetSectionPath(index);
    const int32_t id = sections_[static_cast<size_t>(index)].Id;
    bool currentInside = false;
    // Walks from the current section up through its parents to see whether it lies in the deleted
    // tree.
    for (int i = currentSection_; i >= 0;) {
        const TrsSectionItem& s = sections_[static_cast<size_t>(i)];
        if (s.Id == id) {
            currentInside = true;
            break;
        }
        i = s.ParentId == 0 ? -1 : FindSectionById(0, i - 1, s.ParentId);
    }
    RemoveSectionTree(index, true);
    // RemoveSections has already dropped a removed current section; SetRootSection then announces
    // the move to the top level.
    if (currentInside)
        SetRootSection(std::string());
    Notify(scnSectionDelete, fullPath);
}

void TrsStorage::RenameKey(const std::string& oldPath, const std::string& newPath)
{
    int oldIndex = FindKey(oldPath, false);
    // Renaming a key onto itself, including a spelling CompareNames takes as the same, is no
    // change.
    if (oldIndex < 0 || FindKey(newPath, false) == oldIndex)
        return;
    // The value is copied before the new key is made, because the insert may move the array and
    // handlers may change it.
    const TrsKeyValue value = keys_[static_cast<size_t>(oldIndex)].Value;
    const int newIndex = FindKey(newPath, true);
    if (newIndex < 0)
        return;
    keyWrapper_->SetCurrentIndex(newIndex);
    keyWrapper_->CopyValueFrom(value);
    // The old key is found again, as the insert shifted indices; a handler may have removed it
    // already.
    oldIndex = FindKey(oldPath, false);
    if (oldIndex >= 0)
        RemoveKeys(oldIndex, 1);
}

namespace {

// The names of an absolute or relative section path, resolved against the
// current section's path; false when a segment is empty.
bool AbsoluteSegments(const std::string& path, const std::string& currentPath, std::vector<std::string>& out)
{
    out.clear();
    std::string full = path;
    // A relative path is joined to the current path: with current A\B, C\D gives the names A, B,
    // C, D.
    if (!path.empty() && !IsPathDelimiter(path[0]) && !currentPath.empty())
        full = currentPath + "\\" + path;
    size_t pos = 0;
    while (pos < full.size() && IsPathDelimiter(full[pos]))
        ++pos;
    while (pos < full.size()) {
        const std::string segment = NextPathSegment(full, pos);
        if (segment.empty())
            return false;
        out.push_back(segment);
        if (pos < full.size())
            ++pos;
    }
    return true;
}

} // namespace

void TrsStorage::MoveSection(const std::string& oldPath, const std::string& newPath)
{
    // Clients hear none of the notifications sent along the way; key events set on the storage
    // still run.
    NotificationPause pause(*clients_);
    const int oldIndex = FindSection(oldPath, false);
    if (oldIndex < 0)
        return;
    // Moving a tree into itself would lose both: refuse it before anything changes.
    std::vector<std::string> from;
    std::vector<std::string> to;
    const std::string currentPath = GetSectionPath(currentSection_);
    if (!AbsoluteSegments(GetSectionPath(oldIndex), std::string(), from) ||
        !AbsoluteSegments(newPath, currentPath, to))
        return;
    // Refused when the destination equals the source or lies inside it, as when moving A\B to
    // A\B\C.
    if (to.size() >= from.size() &&
        std::equal(from.begin(), from.end(), to.begin(),
                   [](const std::string& a, const std::string& b) { return CompareNames(a, b) == 0; }))
        return;
    const int32_t oldId = sections_[static_cast<size_t>(oldIndex)].Id;
    // Encoded before the destination exists: a tree that cannot be carried
    // raises with the store unchanged.
    TMemoryStream block;
    EncodeSection(oldId, block, 0);
    block.SetPosition(0);
    // Creates the destination path if missing.
    const int newIndex = FindSection(newPath, true);
    if (newIndex < 0)
        return;
    // GetSectionPath gives the path from the top level; the leading separator makes
    // StreamToSection take it from there rather than from the current section.
    StreamToSection("\\" + GetSectionPath(newIndex), block);
    // The source is removed by id, its index having moved with the sections created.
    const int index = IndexOfSectionId(oldId);
    if (index >= 0)
        RemoveSectionTree(index, true);
}

void TrsStorage::SectionToStream(const std::string& path, TStream& stream)
{
    // An empty path sends the whole top level; a missing section writes nothing.
    int32_t id = 0;
    if (!path.empty()) {
        const int index = FindSection(path, false);
        if (index < 0)
            return;
        id = sections_[static_cast<size_t>(index)].Id;
    }
    // Encoded aside first: a tree that cannot be carried leaves the stream as it was.
    TMemoryStream block;
    EncodeSection(id, block, 0);
    stream.WriteBuffer(block.Memory(), block.Size());
}

namespace {

void WriteName(TStream& stream, const std::string& name)
{
    // The block has one length byte; a longer name cannot be carried.
    if (name.size() > 255)
        RaiseStorageError(egGetKeyValue,
                          Format("Name of %zu bytes too long for a section transfer block.", name.size()));
    // One length byte, then the name's bytes, with no terminator.
    const uint8_t n = static_cast<uint8_t>(name.size());
    stream.WriteBuffer(&n, 1);
    stream.WriteBuffer(name.data(), n);
}

int DataSizeOf(uint16_t type)
{
    // The number of Data bytes a fixed-size type carries in a transfer block.
    switch (type) {
    case kvtNone:
        return 0;
    case kvtInteger:
    case kvtBoolean:
    case kvtPointer:
        return 4;
    case kvtFloat:
    case kvtCurrency:
    case kvtDateTime:
    case kvtInt64:
    case kvtPoint:
    default:
        // Type words the storage does not know still carry their 8 data bytes.
        return 8;
    }
}

} // namespace

void TrsStorage::EncodeSection(int32_t sectionId, TStream& stream, int depth)
{
    if (depth > kMaxSectionDepth)
        RaiseStorageError(egGetKeyValue, "Section tree too deep.");
    int subFirst = -1, subEnd = -1, keyFirst = -1, keyEnd = -1;
    GetSubsectionRange(sectionId, subFirst, subEnd);
    GetSectionKeyRange(sectionId, keyFirst, keyEnd);
    // A missing range is -1 to -1, a count of 0.
    const int32_t counts[2] = {subEnd - subFirst, keyEnd - keyFirst};
    // The block holds the subsection count and the key count as two 32-bit integers in host byte
    // order, then each subsection's name and block, then each key's name, 2-byte type word and
    // value. A section with one Integer key X and no children takes 8 + 2 + 2 + 4 = 16 bytes.
    stream.WriteBuffer(counts, 8);
    for (int i = subFirst; i >= 0 && i < subEnd; ++i) {
        const TrsSectionItem section = sections_[static_cast<size_t>(i)];
        WriteName(stream, section.Name);
        EncodeSection(section.Id, stream, depth + 1);
    }
    for (int i = keyFirst; i >= 0 && i < keyEnd; ++i) {
        const TrsKeyItem& key = keys_[static_cast<size_t>(i)];
        WriteName(stream, key.Name);
        const uint16_t type = key.Value.ValueType;
        stream.WriteBuffer(&type, 2);
        // Text and binary values go as a 32-bit length and that many bytes; others as
        // DataSizeOf(type) bytes of Data.
        if (IsReferenceType(type)) {
            const std::string& bytes = key.Value.Text();
            const int32_t n = static_cast<int32_t>(bytes.size());
            stream.WriteBuffer(&n, 4);
            stream.WriteBuffer(bytes.data(), n);
        } else {
            stream.WriteBuffer(key.Value.Data, DataSizeOf(type));
        }
    }
}

void TrsStorage::StreamToSection(const std::string& path, TStream& stream)
{
    // The empty path is the top level. A path that names no section (an empty
    // name, or separators alone) must not fall back to it and clear the store.
    const auto anyName = [](int32_t, const std::string&) { return 1; };
    // anyName accepts every name, so the walk gives -1 only for an empty name and 0 only for
    // separators alone.
    if (!path.empty() && WalkSectionPath(path, 0, anyName) <= 0)
        return;
    // The root section is put back however decoding ends.
    RootSectionKeeper keeper(*this);
    const int index = FindSection(path, true);
    // The target becomes current and is emptied of its keys and subsections, then filled from the
    // block.
    SetRootSection(index >= 0 ? GetSectionPath(index) : std::string());
    ClearSection();
    // An exhausted stream leaves the section empty.
    if (stream.Position() < stream.Size())
        DecodeSection(stream, path, 0);
}

void TrsStorage::DecodeSection(TStream& stream, const std::string& path, int depth)
{
    // Every failure raises with the target path; take refuses a negative count or a read past the
    // end of the stream.
    auto bad = [&]() {
        RaiseStorageError(egSetKeyValue, Format("Invalid section transfer block for \"%s\".", path.c_str()));
    };
    auto take = [&](void* out, int64_t n) {
        if (n < 0 || stream.Size() - stream.Position() < n)
            bad();
        stream.ReadBuffer(out, n);
    };
    auto readName = [&]() {
        uint8_t n = 0;
        take(&n, 1);
        std::string name(n, '\0');
        take(name.data(), n);
        return name;
    };
    if (depth > kMaxSectionDepth)
        bad();
    int32_t counts[2] = {0, 0};
    take(counts, 8);
    const int64_t remaining = stream.Size() - stream.Position();
    // Each subsection needs at least 9 bytes (a length byte and two counts) and each key at least
    // 3 (a length byte and a type word). Counts the rest of the stream cannot hold are refused
    // before any loop: 1000000 subsections with 100 bytes left fail at once.
    if (counts[0] < 0 || counts[1] < 0 || int64_t(counts[0]) * 9 + int64_t(counts[1]) * 3 > remaining)
        bad();
    for (int32_t i = 0; i < counts[0]; ++i) {
        const std::string name = readName();
        // A subsection name must be one non-empty name: with a separator, CreateSection and
        // OpenSection would read it as a path and nest deeper.
        if (name.empty() || name.find_first_of("\\/") != std::string::npos)
            bad();
        // Created and opened relative to the current section, which is the parent being filled;
        // CloseSection returns to it after the child's block.
        CreateSection(name);
        if (!OpenSection(name))
            bad();
        DecodeSection(stream, path, depth + 1);
        CloseSection();
    }
    for (int32_t i = 0; i < counts[1]; ++i) {
        const std::string name = readName();
        if (name.find_first_of("\\/") != std::string::npos)
            bad();
        uint16_t type = 0;
        take(&type, 2);
        TrsKeyValue value;
        value.ValueType = type;
        if (IsReferenceType(type)) {
            int32_t n = 0;
            take(&n, 4);
            if (n < 0 || stream.Size() - stream.Position() < n)
                bad();
            std::string bytes(static_cast<size_t>(n), '\0');
            take(bytes.data(), n);
            value.Bytes = std::make_shared<const std::string>(std::move(bytes));
        } else {
            take(value.Data, DataSizeOf(type));
        }
        bool found = false;
        // Keys land in the current section; an existing one is replaced whole, attributes
        // included.
        int position = SearchKey(0, TotalKeyCount(), CurrentSectionId(), name, found);
        if (!found)
            position = InsertKey(0, TotalKeyCount(), name, CurrentSectionId());
        if (position >= 0)
            keys_[static_cast<size_t>(position)].Value = value;
    }
}

void TrsStorage::SelectListSection(const std::string& listPath, std::string& listName)
{
    // Splits at the last separator into section and list name; a path without one puts the list at
    // the top level, since the empty section part selects it.
    const size_t separator = listPath.find_last_of("\\/");
    std::string sectionPart;
    listName = listPath;
    if (separator != std::string::npos) {
        sectionPart = listPath.substr(0, separator);
        listName = listPath.substr(separator + 1);
    }
    SetRootSection(sectionPart);
}

bool TrsStorage::ReadStrings(const std::string& listPath, std::vector<std::string>& list)
{
    RootSectionKeeper keeper(*this);
    std::string name;
    SelectListSection(listPath, name);
    list.clear();
    // Items are keys named name.Item0, name.Item1 and so on, read until the first missing number:
    // Recent\Files reads Files.Item0 onward in section Recent.
    for (int i = 0;; ++i) {
        TrsKeyWrapper* w = Wrapper(name + ".Item" + std::to_string(i), false);
        if (!w)
            break;
        list.push_back(w->AsString());
    }
    // An empty list gives false, whether or not the section exists.
    return !list.empty();
}

void TrsStorage::WriteStrings(const std::string& listPath, const std::vector<std::string>& list)
{
    RootSectionKeeper keeper(*this);
    std::string name;
    SelectListSection(listPath, name);
    const std::string prefix = name + ".Item";
    std::vector<std::string> doomed;
    // Names are gathered first and removed afterwards, since each removal shifts the array and the
    // key range being walked.
    for (int i = keyRange_.first; i >= 0 && i < keyRange_.end; ++i) {
        const std::string& keyName = keys_[static_cast<size_t>(i)].Name;
        // digits ends as the index where the trailing run of digits starts.
        size_t digits = keyName.size();
        while (digits > 0 && keyName[digits - 1] >= '0' && keyName[digits - 1] <= '9')
            --digits;
        // A key is stale when it is the prefix followed by a number not below the new count:
        // writing 3 items removes Files.Item3 and higher. A bare prefix counts as 0 and goes only
        // when the list is empty; a key named as the list itself is removed too.
        if (CompareNames(keyName.substr(0, digits), prefix) == 0) {
            // Digits beyond any list length count as "not less than the count".
            uint64_t number = 0;
            bool huge = false;
            for (size_t k = digits; k < keyName.size(); ++k) {
                number = number * 10 + static_cast<uint64_t>(keyName[k] - '0');
                // Once above 32 bits the number counts as huge and stays so, even if the product
                // later wraps.
                if (number > 0xFFFFFFFFull)
                    huge = true;
            }
            if (huge || number >= list.size())
                doomed.push_back(keyName);
        } else if (CompareNames(keyName, name) == 0) {
            doomed.push_back(keyName);
        }
    }
    for (const std::string& keyName : doomed) {
        bool found = false;
        const int index = SearchKey(0, TotalKeyCount(), CurrentSectionId(), keyName, found);
        if (found)
            RemoveKeys(index, 1);
    }
    for (size_t i = 0; i < list.size(); ++i) {
        // The section is current, so a plain key name is enough; a list name
        // with separators was split off above.
        bool found = false;
        // Items are written in index order, each created if missing, through the key wrapper.
        const std::string keyName = prefix + std::to_string(i);
        int index = SearchKey(0, TotalKeyCount(), CurrentSectionId(), keyName, found);
        if (!found)
            index = InsertKey(0, TotalKeyCount(), keyName, CurrentSectionId());
        if (index < 0)
            continue;
        keyWrapper_->SetCurrentIndex(index);
        keyWrapper_->SetString(list[i]);
    }
}

void TrsStorage::SaveChanges(TrsStorageData* base)
{
    StateFlag flag(state_, ssSavingChanges);
    TrsStorage temp(parent());
    temp.SetOptions(0);
    temp.SetStorageData(base);
    temp.Load();
    // The pass below leaves temp holding only keys whose value differs from the base or that the
    // base lacks. Each such key gets this storage's value and the marked attribute bit; unmarked
    // keys, both equal ones and ones only the base has, are removed afterwards. temp is then saved
    // through this storage's data object.
    const uint16_t mark = 0x80;
    for (int i = 0; i < TotalKeyCount(); ++i) {
        keyWrapper_->SetCurrentIndex(i);
        const std::string path = keyWrapper_->FullPath();
        const TrsKeyValue& value = keys_[static_cast<size_t>(i)].Value;
        // Keys are matched by full path, as temp's section ids are its own.
        int index = temp.FindKey(path, false);
        if (index >= 0 && TrsKeyWrapper::Equal(temp.GetKeyRecord(index).Value, value))
            continue;
        if (index < 0)
            index = temp.FindKey(path, true);
        if (index < 0)
            continue;
        temp.GetKeyRecord(index).Value = value;
        temp.GetKeyRecord(index).Value.Attributes |= mark;
    }
    // Removal runs from the end, so each removal leaves the indices still to visit in place.
    for (int i = temp.TotalKeyCount() - 1; i >= 0; --i)
        if ((temp.GetKeyRecord(i).Value.Attributes & mark) == 0)
            temp.RemoveKeys(i, 1);
    temp.SetStorageData(storageData_);
    temp.Save();
}

// ---------------------------------------------------------------- cursors

int TrsStorage::FirstKey()
{
    // With a root text, the cursor covers the current section's keys; without one, every key in
    // the store.
    if (!rootSection_.empty()) {
        keyCursor_.first = keyRange_.first;
        keyCursor_.last = keyRange_.end - 1;
    } else {
        keyCursor_.first = 0;
        keyCursor_.last = TotalKeyCount() - 1;
    }
    // With no keys, first is -1 or last is below first, and the cursor starts at -1.
    keyCursor_.current = keyCursor_.first >= 0 && keyCursor_.first <= keyCursor_.last ? keyCursor_.first : -1;
    if (keyCursor_.current >= 0)
        keyWrapper_->SetCurrentIndex(keyCursor_.current);
    return keyCursor_.current;
}

int TrsStorage::LastKey()
{
    // FirstKey sets the bounds; the cursor then moves to the last one.
    FirstKey();
    keyCursor_.current = keyCursor_.first >= 0 && keyCursor_.first <= keyCursor_.last ? keyCursor_.last : -1;
    if (keyCursor_.current >= 0)
        keyWrapper_->SetCurrentIndex(keyCursor_.current);
    return keyCursor_.current;
}

int TrsStorage::NextKey()
{
    if (keyCursor_.current < 0)
        return -1;
    ++keyCursor_.current;
    // The count check stops a cursor past keys removed since the bounds were set.
    if (keyCursor_.current > keyCursor_.last || keyCursor_.current >= TotalKeyCount())
        keyCursor_.current = -1;
    else
        keyWrapper_->SetCurrentIndex(keyCursor_.current);
    return keyCursor_.current;
}

int TrsStorage::PriorKey()
{
    if (keyCursor_.current < 0)
        return -1;
    --keyCursor_.current;
    if (keyCursor_.current < keyCursor_.first || keyCursor_.current >= TotalKeyCount())
        keyCursor_.current = -1;
    else
        keyWrapper_->SetCurrentIndex(keyCursor_.current);
    return keyCursor_.current;
}

int TrsStorage::FirstSection()
{
    // Section cursors walk the whole array in its sorted order, parent id then name, not only the
    // current section's children.
    sectionCursor_ = TotalSectionCount() > 0 ? 0 : -1;
    sectionWrapper_->SetIndex(sectionCursor_);
    return sectionCursor_;
}

int TrsStorage::LastSection()
{
    sectionCursor_ = TotalSectionCount() - 1;
    sectionWrapper_->SetIndex(sectionCursor_);
    return sectionCursor_;
}

int TrsStorage::NextSection()
{
    // At -1 the cursor stays there; past the last record it becomes -1.
    if (sectionCursor_ >= 0)
        sectionCursor_ = sectionCursor_ + 1 < TotalSectionCount() ? sectionCursor_ + 1 : -1;
    sectionWrapper_->SetIndex(sectionCursor_);
    return sectionCursor_;
}

int TrsStorage::PriorSection()
{
    // From 0 the cursor falls to -1, which SetIndex keeps as no section.
    if (sectionCursor_ >= 0)
        sectionCursor_ = sectionCursor_ - 1;
    sectionWrapper_->SetIndex(sectionCursor_);
    return sectionCursor_;
}
