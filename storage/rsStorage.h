#pragma once

// The property storage: an in-memory tree of named sections holding named,
// typed keys (TrsStorage), typed access to one key's value (TrsKeyWrapper),
// the back-ends that read and write a storage (TrsStorageData, TrsStreamData)
// and the components that follow a storage's changes (TrsStorageClient).
//
// Paths use '\' or '/' between names. Names compare with CompareNames (only
// 'a'..'z' folded), which also fixes the order of sections and keys in files.

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "storage/rsUtils.h"

#include <QObject>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class TrsStorage;
class TrsStorageData;
class TrsStorageClient;

enum TrsKeyValueType : uint16_t
{
    kvtNone = 0,
    kvtString = 1,
    kvtBinary = 2,
    kvtInteger = 3,
    kvtFloat = 4,
    kvtCurrency = 5,
    kvtDateTime = 6,
    kvtBoolean = 7,
    kvtPoint = 8,
    kvtInt64 = 9,
    kvtPointer = 10
};

// A key's value: 8 data bytes interpreted by the type word; strings and byte
// blocks are shared by reference and the data bytes stay zero.
struct TrsKeyValue
{
    uint16_t Attributes = 0;
    uint16_t ValueType = kvtNone;
    uint8_t Data[8] = {};
    std::shared_ptr<const std::string> Bytes;

    int32_t Int32() const;
    int64_t Int64() const;
    double Float() const;
    QPoint Point() const;
    uint32_t Word() const { return static_cast<uint32_t>(Int32()); }
    // The string or byte block; empty for any other type.
    const std::string& Text() const;
    bool DataIsZero() const;

    void SetInt32(int32_t v);
    void SetInt64(int64_t v);
    void SetFloat(double v);
    void SetPoint(QPoint p);
};

struct TrsKeyItem
{
    std::string Name;
    int32_t SectionId = 0;
    TrsKeyValue Value;
};

struct TrsSectionItem
{
    std::string Name;
    int32_t Id = 0;
    int32_t ParentId = 0;
};

using TrsStorageOptions = unsigned;
constexpr TrsStorageOptions soSaveOnClose = 1u << 0;
constexpr TrsStorageOptions soSaveEmptySection = 1u << 1;

using TrsStorageStates = unsigned;
constexpr TrsStorageStates ssClearing = 1u << 0;
constexpr TrsStorageStates ssLoading = 1u << 1;
constexpr TrsStorageStates ssMerging = 1u << 2;
constexpr TrsStorageStates ssSaving = 1u << 3;
constexpr TrsStorageStates ssSavingChanges = 1u << 4;

enum TrsClientNotification
{
    scnNone,
    scnClear,
    scnLoad,
    scnRootSectionChanged,
    scnSectionAdd,
    scnSectionDelete,
    scnSectionClear,
    scnSectionModify,
    scnKeyAdd,
    scnKeyDelete,
    scnKeyModify,
    scnKeyValueModify
};
constexpr int kClientNotificationKinds = 12;
using TrsClientNotifications = unsigned; // bit (1 << kind) per subscribed kind

inline constexpr TrsClientNotifications NotificationBit(TrsClientNotification kind)
{
    return 1u << kind;
}

// Optional add-on hooked into loading and saving; the program attaches none.
class TrsEncryptor
{
public:
    virtual ~TrsEncryptor() = default;
    virtual bool IsActive() const = 0;
    virtual void BeforeWrite(TrsStorage& storage) = 0;
    virtual void AfterReadOrWrite(TrsStorage& storage) = 0;
    // Keys (absolute paths) to encipher on the next save.
    std::vector<std::string> EncryptKeys;
    // Restores the plain value of a key read from a file.
    virtual void RestorePlainValue(TrsStorage& storage, const std::string& keyPath) = 0;
};

// Typed access to one key value: the current key of a storage, or a
// free-standing record of the caller's.
class TrsKeyWrapper
{
public:
    explicit TrsKeyWrapper(TrsStorage* storage);
    ~TrsKeyWrapper();
    TrsKeyWrapper(const TrsKeyWrapper&) = delete;
    TrsKeyWrapper& operator=(const TrsKeyWrapper&) = delete;

    TrsStorage* Storage() const { return storage_; }
    // Points at the key record at an index of the storage's key array.
    void SetCurrentIndex(int index);
    // Points at a record that belongs to no storage (the caller keeps it alive).
    void SetCurrentRecord(TrsKeyItem* record);
    void ClearCurrent();
    bool HasCurrent() const;
    TrsKeyItem* Current() const;

    std::string Name() const;
    int SectionIndex() const;
    std::string SectionName() const;
    std::string SectionPath() const;
    int Level() const;
    std::string FullPath() const;
    uint16_t ValueType() const;
    void SetValueType(uint16_t type);
    uint16_t Attributes() const;
    void SetAttributes(uint16_t attributes);

    // Reads with conversion; TrsException (or EConvertError for unparsable
    // text) when the stored type does not convert.
    std::string AsString() const;
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsFloat() const;
    Currency AsCurrency() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    uintptr_t AsPointer() const;
    Variant AsVariant() const;
    void ReadPoint(QPoint& point) const;
    int ReadBinary(void* buffer, int size) const;
    int ReadStream(TStream& stream) const;
    QObject* ReadComponent(QObject* component);
    bool ReadPersistent(QObject& object);
    int ReadVariantArray(Variant& value);

    void SetString(const std::string& text);
    void SetInteger(int32_t value);
    void SetInt64(int64_t value);
    void SetFloat(double value);
    void SetCurrency(Currency value);
    void SetDateTime(TDateTime value);
    void SetBoolean(bool value);
    void SetPoint(QPoint point);
    void SetPointer(uint32_t value);
    void SetBinary(const void* buffer, int size);
    void SetStream(TStream& stream);
    void WriteComponent(const QObject& component);
    bool WritePersistent(const QObject& object);
    void SetVariant(const Variant& value);
    void WriteVariantArray(const Variant& value);

    void ReleaseValue();
    void CopyValueTo(TrsKeyValue& target) const;
    void CopyValueFrom(const TrsKeyValue& source);
    bool ValuesEqual(const TrsKeyValue& other) const;
    void ResetStream(bool keep);

    static void Release(TrsKeyValue& value);
    static bool Equal(const TrsKeyValue& a, const TrsKeyValue& b);

private:
    TrsStorage* storage_ = nullptr;
    int index_ = -1;
    TrsKeyItem* record_ = nullptr;
    mutable int sectionIndexCache_ = -1;
    std::unique_ptr<TMemoryStream> scratch_;

    TrsKeyValue& Value() const;
    // The current value, released and retyped, ready for its new data.
    TrsKeyValue& Retyped(TrsKeyValueType type);
    [[noreturn]] void RaiseGetError(const char* typeWord) const;
    TMemoryStream& Scratch();
    void FillScratchFromValue();
};

// The current section of a storage's section cursor.
class TrsSectionWrapper
{
public:
    explicit TrsSectionWrapper(TrsStorage* storage) : storage_(storage) {}
    void SetIndex(int index);
    int Index() const { return index_; }
    const TrsSectionItem* Record() const;
    std::string SectionPath() const;
    std::string Name() const;

private:
    TrsStorage* storage_ = nullptr;
    int index_ = -1;
};

// The clients of one storage with their subscriptions.
class TrsClientList
{
public:
    ~TrsClientList() { ClearClients(); }
    int AddClient(TrsStorageClient* client);
    void RemoveClient(TrsStorageClient* client);
    void Notify(TrsClientNotification kind, const std::string& text, int number);
    int IndexOfClient(const QObject* client) const;
    TrsStorageClient* ClientAt(int index) const;
    int Count() const { return static_cast<int>(clients_.size()); }
    bool HasSubscribers(TrsClientNotification kind) const;
    void ClearClients();

    bool NotificationsEnabled = true;

private:
    std::vector<TrsStorageClient*> clients_;
    std::vector<TrsStorageClient*> subscribers_[kClientNotificationKinds];
};

// Base of components attached to a storage (the property saver is one).
class TrsStorageClient : public QObject
{
    Q_OBJECT
public:
    explicit TrsStorageClient(QObject* parent = nullptr);
    ~TrsStorageClient() override;

    TrsStorage* Storage() const { return storage_; }
    virtual void SetStorage(TrsStorage* storage);
    bool NotifyActive() const { return notifyActive_; }
    virtual void SetNotifyActive(bool active) { notifyActive_ = active; }
    TrsClientNotifications Notifications() const { return notifications_; }
    virtual void StorageNotify(TrsClientNotification kind, const std::string& text, int number);

protected:
    // Descendants set their subscriptions before joining a storage.
    TrsClientNotifications notifications_ = 0;

private:
    friend class TrsStorage;
    TrsStorage* storage_ = nullptr;
    bool notifyActive_ = true;
};

class TrsStorage : public QObject
{
    Q_OBJECT
public:
    using NotifyEvent = std::function<void(TrsStorage*)>;
    using KeyEvent = std::function<void(TrsStorage*, const std::string& keyName)>;

    explicit TrsStorage(QObject* parent = nullptr);
    ~TrsStorage() override;

    // Life cycle.
    bool Active() const { return active_; }
    void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    void Load();
    void Merge();
    void Save();
    void Clear();
    // While the owner is still being built, opening waits for Loaded().
    void SetComponentLoading(bool loading) { componentLoading_ = loading; }
    void Loaded();
    bool IsDestroying() const { return destroying_; }
    // Marks the storage as going away, as an owner does before it frees its
    // components: a back-end freed before the storage then lets it save first.
    void Destroying() { destroying_ = true; }
    // Closes (saving when soSaveOnClose) when the storage is being destroyed.
    void CloseIfDestroying();

    TrsStorageData* StorageData() const { return storageData_; }
    void SetStorageData(TrsStorageData* data);
    TrsEncryptor* Encryptor() const { return encryptor_; }
    void SetEncryptor(TrsEncryptor* encryptor) { encryptor_ = encryptor; }
    const std::string& RootSection() const { return rootSection_; }
    void SetRootSection(const std::string& path);
    TrsStorageOptions Options() const { return options_; }
    void SetOptions(TrsStorageOptions options) { options_ = options; }
    TrsStorageStates State() const { return state_; }

    NotifyEvent OnBeforeLoad, OnAfterLoad, OnBeforeSave, OnAfterSave;
    KeyEvent OnKeyAdd, OnKeyDeletion;

    // Typed reads: the default when the key is missing.
    std::string ReadString(const std::string& path, const std::string& defaultValue);
    std::string ReadText(const std::string& path, const std::string& defaultValue)
    {
        return ReadString(path, defaultValue);
    }
    int32_t ReadInteger(const std::string& path, int32_t defaultValue);
    int64_t ReadInt64(const std::string& path, int64_t defaultValue);
    double ReadFloat(const std::string& path, double defaultValue);
    Currency ReadCurrency(const std::string& path, Currency defaultValue);
    TDateTime ReadDateTime(const std::string& path, TDateTime defaultValue);
    bool ReadBool(const std::string& path, bool defaultValue);
    uintptr_t ReadPointer(const std::string& path, uintptr_t defaultValue);
    void ReadPoint(const std::string& path, QPoint& point);
    int ReadBinary(const std::string& path, void* buffer, int size);
    int ReadStream(const std::string& path, TStream& stream);
    QObject* ReadComponent(const std::string& path, QObject* component);
    bool ReadPersistent(const std::string& path, QObject& object);
    void ReadValue(const std::string& path, Variant& value);
    int ReadVariantArray(const std::string& path, Variant& value);
    int GetKeyType(const std::string& path);
    uint16_t GetKeyAttributes(const std::string& path);
    bool KeyExists(const std::string& path);

    // Typed writes: create the key (and missing sections); nothing for a path
    // that does not resolve.
    void WriteString(const std::string& path, const std::string& value);
    void WriteText(const std::string& path, const std::string& value) { WriteString(path, value); }
    void WriteInteger(const std::string& path, int32_t value);
    void WriteInt64(const std::string& path, int64_t value);
    void WriteFloat(const std::string& path, double value);
    void WriteCurrency(const std::string& path, Currency value);
    void WriteDateTime(const std::string& path, TDateTime value);
    void WriteBool(const std::string& path, bool value);
    void WritePointer(const std::string& path, uint32_t value);
    void WritePoint(const std::string& path, QPoint point);
    void WriteBinary(const std::string& path, const void* buffer, int size);
    void WriteStream(const std::string& path, TStream& stream);
    void WriteComponent(const std::string& path, const QObject& component);
    void WritePersistent(const std::string& path, const QObject& object);
    void WriteValue(const std::string& path, const Variant& value);
    void WriteVariantArray(const std::string& path, const Variant& value);
    // Changing between text/bytes and numbers releases the value first.
    void SetKeyType(const std::string& path, uint16_t type);
    void SetKeyAttributes(const std::string& path, uint16_t attributes);
    void DeleteKey(const std::string& path);

    // Lookup and record access.
    int FindKey(const std::string& path, bool create);
    TrsKeyItem& GetKeyRecord(int index) { return keys_[static_cast<size_t>(index)]; }
    const TrsSectionItem* GetSectionRecord(int index) const;
    int TotalKeyCount() const { return static_cast<int>(keys_.size()); }
    int TotalSectionCount() const { return static_cast<int>(sections_.size()); }
    int KeyCapacity() const { return keyCapacity_; }
    int SectionCapacity() const { return sectionCapacity_; }
    bool GetSectionKeyRange(int32_t sectionId, int& first, int& end) const;
    bool GetSubsectionRange(int32_t parentId, int& first, int& end) const;
    std::string GetSectionPath(int sectionIndex) const;
    int FindSectionById(int first, int last, int32_t id) const;
    void GrowKeys(int count);
    void GrowSections(int count);
    int32_t CurrentSectionId() const;
    int CurrentSectionIndex() const { return currentSection_; }
    std::string CurrentSectionName() const;
    int KeyCount() const { return keyRange_.end - keyRange_.first; }
    int SectionCount() const { return subsectionRange_.end - subsectionRange_.first; }
    bool GetKeyRange(int& first, int& end) const;
    bool GetCurrentSubsectionRange(int& first, int& end) const;
    void GetKeyNames(std::vector<std::string>& names) const;
    void GetSectionNames(std::vector<std::string>& names) const;
    static std::string GetVersion() { return "3.50"; }

    // Sections.
    int FindSection(const std::string& path, bool create);
    bool OpenSection(const std::string& path);
    bool CloseSection();
    bool CreateSection(const std::string& path);
    bool SectionExists(const std::string& path);
    void ClearSection();
    void ClearSectionPath(const std::string& path);
    void DeleteSection(const std::string& path);
    void RenameKey(const std::string& oldPath, const std::string& newPath);
    void MoveSection(const std::string& oldPath, const std::string& newPath);
    bool ReadStrings(const std::string& listPath, std::vector<std::string>& list);
    void WriteStrings(const std::string& listPath, const std::vector<std::string>& list);
    void SectionToStream(const std::string& path, TStream& stream);
    // Raises TrsException on a truncated or malformed transfer block.
    void StreamToSection(const std::string& path, TStream& stream);
    void SaveChanges(TrsStorageData* base);

    // Cursors.
    int FirstKey();
    int LastKey();
    int NextKey();
    int PriorKey();
    int FirstSection();
    int LastSection();
    int NextSection();
    int PriorSection();

    TrsKeyWrapper& KeyWrapper() { return *keyWrapper_; }
    TrsSectionWrapper& SectionWrapper() { return *sectionWrapper_; }
    TrsClientList& Clients() { return *clients_; }

protected:
    virtual void KeyDeleted(int index);
    virtual void KeyAdded(int index);
    // True when adding a key or changing RootSection (scnKeyAdd), or removing
    // a key (scnKeyDelete), has an effect beyond the store: an event handler or
    // a client that hears it. Without one, bulk work leaves the announcements
    // out. A descendant that overrides KeyAdded or KeyDeleted answers true.
    virtual bool KeyEventsHeard(TrsClientNotification kind) const;

private:
    struct Range
    {
        int first = -1;
        int end = -1;
    };

    std::vector<TrsKeyItem> keys_;
    std::vector<TrsSectionItem> sections_;
    int keyCapacity_ = 0;
    int sectionCapacity_ = 0;
    int32_t sectionIdCounter_ = 0;
    // Counts insertions and removals of keys, so that code holding an index
    // across a key event can tell whether a handler moved the records.
    uint64_t keyChanges_ = 0;
    // Sections whose trees are being removed: nothing is added to them.
    std::unordered_multiset<int32_t> removingSections_;
    int currentSection_ = -1; // index, -1 = top level
    Range keyRange_;
    Range subsectionRange_;
    struct
    {
        bool valid = false;
        std::string text;
        int index = -1;
        int32_t id = 0;
    } lastSectionPath_;
    struct
    {
        bool valid = false;
        int index = -1;
        int32_t sectionId = 0;
        std::string name;
    } lastKey_;

    bool active_ = false;
    bool deferredLoad_ = false;
    bool componentLoading_ = false;
    bool destroying_ = false;
    TrsStorageOptions options_ = soSaveOnClose;
    TrsStorageStates state_ = 0;
    std::string rootSection_;
    TrsStorageData* storageData_ = nullptr;
    TrsEncryptor* encryptor_ = nullptr;
    std::unique_ptr<TrsKeyWrapper> keyWrapper_;
    std::unique_ptr<TrsSectionWrapper> sectionWrapper_;
    std::unique_ptr<TrsClientList> clients_;
    struct
    {
        int current = -1;
        int first = -1;
        int last = -1;
    } keyCursor_;
    int sectionCursor_ = -1;

    friend class TrsKeyWrapper;
    friend class TrsStorageData;
    friend class TrsStorageClient;
    friend class TrsBulkWriter;

    void Notify(TrsClientNotification kind, const std::string& text);
    int FindSectionFrom(const std::string& path, bool create, int start, bool fromStartAlways);
    int SearchSection(int32_t parentId, const std::string& name, bool& found) const;
    int InsertSection(const std::string& name, int32_t parentId);
    int SearchKey(int lo, int hi, int32_t sectionId, const std::string& name, bool& found) const;
    // Both return or use indexes that are valid after the key events ran:
    // InsertKey gives -1 when a handler removed the new key again.
    int InsertKey(int first, int end, const std::string& name, int32_t sectionId);
    void RemoveKeys(int first, int count);
    int LocateKey(int32_t sectionId, const std::string& name) const;
    void AnnounceKey(int index, TrsClientNotification kind, const KeyEvent& event);
    static void AssignKeepingAttributes(TrsKeyValue& target, TrsKeyValue&& value);
    void RemoveSections(int first, int count);
    void RemoveSectionTree(int sectionIndex, bool removeItself);
    // The ids of a section and of every section below it (0: the whole store).
    std::vector<int32_t> SectionTreeIds(int32_t rootId) const;
    void ApplyCapacityRule(int& capacity, int count, int request);
    void RefreshRanges();
    void SetCurrentSection(int index);
    int IndexOfSectionId(int32_t id) const;
    TrsKeyWrapper* Wrapper(const std::string& path, bool create);
    void EncodeSection(int32_t sectionId, TStream& stream, int depth);
    void DecodeSection(TStream& stream, const std::string& path, int depth);
    void SelectListSection(const std::string& listPath, std::string& listName);
};

// Writes the sections and keys of a whole file with the result of writing
// them one at a time (SetRootSection for a section, a typed write for a key):
// the same records, ids, spellings, values, attributes and capacities. While
// nobody hears the writes, they are gathered and put in place together by
// Commit, so a file costs n log n whatever the order of its sections and keys;
// the storage must not be used before Commit. While someone hears them, each
// is written at once and its events come in turn, as the file has them.
class TrsBulkWriter
{
public:
    explicit TrsBulkWriter(TrsStorage& storage) : storage_(storage) {}
    TrsBulkWriter(const TrsBulkWriter&) = delete;
    TrsBulkWriter& operator=(const TrsBulkWriter&) = delete;

    // Room for what a file is expected to hold.
    void Reserve(int sections, int keys);
    void SetRootSection(const std::string& path);
    // A key path as FindKey takes it; nothing is written when it does not resolve.
    void WriteKey(const std::string& path, TrsKeyValue value);
    void Commit();

private:
    TrsStorage& storage_;
    bool gathering_ = false;
    int32_t currentId_ = 0;
    std::string rootSection_;
    std::vector<TrsSectionItem> newSections_;
    std::vector<uint64_t> newSectionHashes_;
    // Open addressing over newSections_: index + 1, 0 for a free slot.
    std::vector<uint32_t> sectionSlots_;
    std::vector<TrsKeyItem> newKeys_; // in the order written

    void StartGathering();
    int32_t GatheredSection(const std::string& path, int32_t startId);
    int32_t NewSectionId(int32_t parentId, const std::string& name);
    void GrowSectionSlots(size_t sections);
    void CommitSections();
    void CommitKeys();
};

// Progress reported in whole percents while a back-end reads or writes.
class TrsStorageData : public QObject
{
    Q_OBJECT
public:
    using NotifyEvent = std::function<void(TrsStorageData*)>;
    using ProgressEvent = std::function<void(TrsStorageData*, int percent)>;

    explicit TrsStorageData(QObject* parent = nullptr);
    ~TrsStorageData() override;

    void AttachStorage(TrsStorage* storage);
    void DetachStorage(TrsStorage* storage);
    TrsStorage* GetStorage() const { return currentStorage_; }
    const std::vector<TrsStorage*>& Storages() const { return storages_; }
    void Load();
    void Save();

    NotifyEvent OnBeforeLoad, OnAfterLoad, OnBeforeSave, OnAfterSave;
    ProgressEvent OnProgress;

protected:
    // Detaches every storage, the last attached first; a storage that is being
    // destroyed saves through this back-end on its way. The most derived
    // back-end calls it in its destructor, while its own writer still exists.
    void DetachAllStorages();
    virtual void DoProgress();
    // True when DoProgress would now report a new percentage to OnProgress.
    bool ProgressReportDue() const;
    virtual void DoLoad() {}
    virtual void DoSave() {}

    int64_t progressTotal_ = 0;
    int64_t progressDone_ = 0;
    int lastPercent_ = -1;

private:
    friend class TrsStorage;
    std::vector<TrsStorage*> storages_;
    TrsStorage* currentStorage_ = nullptr;
    bool destroying_ = false;

    void ForgetStorage(TrsStorage* storage);
};

enum TrsStreamFileDir
{
    fdCustom,
    fdApplication,
    fdWindows,
    fdUserProfile
};

using TrsStreamDataOptions = unsigned;
constexpr TrsStreamDataOptions doAutoName = 1u << 0;
constexpr TrsStreamDataOptions doAutoCreateDir = 1u << 1;

enum TrsInternalFileLoad
{
    iflNone,
    iflAlways,
    iflNoRealFile
};

// The file back-end: the whole file is read into memory before the format
// parses it, and the format's output is assembled in memory, then replaces the
// file atomically (a failed save leaves the old file as it was).
class TrsStreamData : public TrsStorageData
{
    Q_OBJECT
public:
    using StreamEvent = std::function<void(TrsStreamData*, TStream& stream, bool& doStandard)>;

    explicit TrsStreamData(QObject* parent = nullptr);
    ~TrsStreamData() override;

    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& fileName);
    TrsStreamFileDir FileDir() const { return fileDir_; }
    void SetFileDir(TrsStreamFileDir dir) { fileDir_ = dir; }
    TrsStreamDataOptions Options() const { return options_; }
    void SetOptions(TrsStreamDataOptions options) { options_ = options; }
    const std::string& InternalFileName() const { return internalFileName_; }
    void SetInternalFileName(const std::string& fileName);
    TrsInternalFileLoad InternalFileLoad() const { return internalFileLoad_; }
    void SetInternalFileLoad(TrsInternalFileLoad load) { internalFileLoad_ = load; }
    const std::string& DefaultExt() const { return defaultExt_; }

    StreamEvent OnLoadFromStream, OnSaveToStream;

    // The file that loading reads and saving writes.
    std::string GetFullFileName() const;
    // Creates every missing folder along a path; never fails.
    static void CreateFileDir(const std::string& path);
    TMemoryStream& WorkStream() { return *workStream_; }
    TMemoryStream& FormCopy() { return *formCopy_; }

    // Buffered writer for the format's SaveToStream.
    void ResetBuffer() { bufferFill_ = 0; }
    void WriteStr(const std::string& text) { WriteBuffer(text.data(), static_cast<int>(text.size())); }
    void WriteBuffer(const void* bytes, int count);
    void WriteFmt(int maxLength, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void WriteNewLine() { WriteBuffer("\r\n", 2); }
    void FlushBuffer();

    static constexpr int BufferSize = 4096;

protected:
    void DoLoad() override;
    void DoSave() override;
    virtual void LoadFromStream(TStream& stream) { outputStream_ = &stream; }
    virtual void SaveToStream(TStream& stream) { outputStream_ = &stream; }
    void SetDefaultExt(const std::string& ext) { defaultExt_ = ext; }

private:
    std::string fileName_;
    TrsStreamFileDir fileDir_ = fdApplication;
    TrsStreamDataOptions options_ = doAutoName;
    std::string internalFileName_;
    TrsInternalFileLoad internalFileLoad_ = iflNone;
    std::string defaultExt_;
    std::unique_ptr<TMemoryStream> workStream_;
    std::unique_ptr<TMemoryStream> formCopy_;
    char buffer_[BufferSize] = {};
    int bufferFill_ = 0;
    TStream* outputStream_ = nullptr;
};
