// Storage back-ends: the load and save frames with progress, and the file
// back-end with its file name rules and buffered writer.

#include "storage/rsStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cstdarg>
#include <unistd.h>

// The derived stream class runs the same detach in its own destructor, while its streams still
// exist; by the time this one runs that loop has already emptied the list, so nothing is detached
// twice.
TrsStorageData::TrsStorageData(QObject* parent) : QObject(parent) {}

TrsStorageData::~TrsStorageData()
{
    DetachAllStorages();
}

void TrsStorageData::DetachAllStorages()
{
    // Set before any storage is detached and never cleared again, so it marks this object for the
    // rest of its life.
    destroying_ = true;
    // The loop ends because each DetachStorage call on a listed storage removes it, whether it
    // returns or throws; taking the back each time avoids holding an iterator across the erase.
    while (!storages_.empty()) {
        try {
            // Each storage's exception is caught on its own, so one failure still lets the rest be
            // detached and nothing escapes a destructor.
            DetachStorage(storages_.back());
        } catch (const std::exception& e) {
            // DetachStorage has unlinked the storage all the same.
            qWarning("TrsStorageData: saving a storage that is being destroyed failed: %s", e.what());
        }
    }
}

void TrsStorageData::AttachStorage(TrsStorage* storage)
{
    // A null storage is never listed but still becomes current; attaching a listed storage again
    // adds no second entry and only makes it current.
    if (storage && std::find(storages_.begin(), storages_.end(), storage) == storages_.end())
        storages_.push_back(storage);
    currentStorage_ = storage;
}

void TrsStorageData::DetachStorage(TrsStorage* storage)
{
    // A storage that is not listed, null included, is ignored, so a second detach of the same
    // storage does nothing.
    if (std::find(storages_.begin(), storages_.end(), storage) == storages_.end())
        return;
    // Made current before CloseIfDestroying, so any Load or Save that call triggers acts on this
    // storage.
    currentStorage_ = storage;
    try {
        storage->CloseIfDestroying();
    } catch (...) {
        // A failed save on the way out must still unlink the storage, or it
        // would later save through a freed back-end.
        storage->SetStorageData(nullptr);
        ForgetStorage(storage);
        throw;
    }
    storage->SetStorageData(nullptr);
    ForgetStorage(storage);
}

void TrsStorageData::ForgetStorage(TrsStorage* storage)
{
    // The erase-remove idiom drops every copy of the pointer; AttachStorage keeps at most one.
    storages_.erase(std::remove(storages_.begin(), storages_.end(), storage), storages_.end());
    // Detaching leaves no storage current even when others remain: attach A, attach B, detach A
    // makes A current at DetachStorage and then clears it, so B is not current until attached
    // again.
    if (currentStorage_ == storage || storages_.empty())
        currentStorage_ = nullptr;
}

void TrsStorageData::Load()
{
    // OnBeforeLoad fires even with no current storage, but OnAfterLoad then does not.
    if (OnBeforeLoad)
        OnBeforeLoad(this);
    if (!currentStorage_)
        return;
    // Held locally so the root reset after loading reaches the storage that was loaded, even if
    // DoLoad changes which one is current.
    TrsStorage* storage = currentStorage_;
    progressTotal_ = 0;
    progressDone_ = 0;
    // Starting at -1 makes the first report due as soon as any total is known, including a report
    // of 0 percent.
    lastPercent_ = -1;
    try {
        DoLoad();
    } catch (...) {
        // The root section is cleared and OnAfterLoad runs on failure too, before the exception
        // goes on to the caller.
        storage->SetRootSection(std::string());
        if (OnAfterLoad)
            OnAfterLoad(this);
        throw;
    }
    storage->SetRootSection(std::string());
    if (OnAfterLoad)
        OnAfterLoad(this);
}

void TrsStorageData::Save()
{
    if (OnBeforeSave)
        OnBeforeSave(this);
    if (!currentStorage_)
        return;
    TrsStorage* storage = currentStorage_;
    // Unlike Load, Save empties the root section only while saving and puts the caller's root back
    // afterwards, on success and on failure alike.
    const std::string root = storage->RootSection();
    storage->SetRootSection(std::string());
    progressTotal_ = 0;
    progressDone_ = 0;
    lastPercent_ = -1;
    try {
        DoSave();
    } catch (...) {
        storage->SetRootSection(root);
        if (OnAfterSave)
            OnAfterSave(this);
        throw;
    }
    storage->SetRootSection(root);
    if (OnAfterSave)
        OnAfterSave(this);
}

bool TrsStorageData::ProgressReportDue() const
{
    // Integer percent: with total 200, done 3 gives 1, due after 0 was reported; done 4 still
    // gives 2 only once. A total of 0 never reports, which also avoids dividing by zero.
    return OnProgress && progressTotal_ > 0 && progressDone_ * 100 / progressTotal_ > lastPercent_;
}

void TrsStorageData::DoProgress()
{
    if (ProgressReportDue()) {
        // Stored before the callback, so a DoProgress call made from inside the callback does not
        // report the same percent again.
        lastPercent_ = static_cast<int>(progressDone_ * 100 / progressTotal_);
        OnProgress(this, lastPercent_);
    }
}

// ---------------------------------------------------------------- file back-end

namespace {

std::string ProgramFilePath()
{
    // Without a Qt application object the Linux link of the running program is read; readlink adds
    // no terminator, so only its returned length is used, and a failure gives an empty path.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath().toStdString();
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

size_t NameStart(const std::string& path)
{
    // Both separators end a folder: "a/b\c.txt" gives folder "a/b\" and name "c.txt"; with no
    // separator the whole path is the name.
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? 0 : separator + 1;
}

std::string FolderPart(const std::string& path)
{
    return path.substr(0, NameStart(path));
}

std::string NamePart(const std::string& path)
{
    return path.substr(NameStart(path));
}

std::string ExtensionOf(const std::string& name)
{
    // The extension keeps its dot and starts at the last dot: "data.tar.gz" gives ".gz".
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeExtension(const std::string& name, const std::string& extension)
{
    const size_t dot = name.find_last_of('.');
    // "x.ini" with ".cfg" gives "x.cfg"; a name without a dot gets the extension appended.
    return (dot == std::string::npos ? name : name.substr(0, dot)) + extension;
}

void AddSeparator(std::string& path)
{
    // An empty path stays empty, so a result built on it remains relative.
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '/';
}

} // namespace

TrsStreamData::TrsStreamData(QObject* parent)
    : TrsStorageData(parent), workStream_(std::make_unique<TMemoryStream>()),
      formCopy_(std::make_unique<TMemoryStream>())
{
}

TrsStreamData::~TrsStreamData()
{
    DetachAllStorages();
}

void TrsStreamData::SetFileName(const std::string& fileName)
{
    if (fileName != fileName_)
        fileName_ = fileName;
}

void TrsStreamData::SetInternalFileName(const std::string& fileName)
{
    // The copy is read now, not at load time; an empty or missing name leaves it empty.
    internalFileName_ = fileName;
    if (!fileName.empty() && QFileInfo::exists(QString::fromStdString(fileName)))
        formCopy_->LoadFromFile(fileName);
    else
        formCopy_->Clear();
}

std::string TrsStreamData::GetFullFileName() const
{
    // A custom file name is the user's own: used exactly, where '\\' is a character of a name.
    if (fileDir_ == fdCustom && !(options_ & doAutoName)) {
        // Only a dot after the last '/' counts, so for "cfg.d/app" the default extension is still
        // appended, giving "cfg.d/app.ini" with ".ini".
        const size_t slash = fileName_.rfind('/');
        const bool hasExtension =
            fileName_.find('.', slash == std::string::npos ? 0 : slash) != std::string::npos;
        return hasExtension || defaultExt_.empty() ? fileName_ : fileName_ + defaultExt_;
    }
    std::string base;
    // There is no default case: any other value leaves the base empty and the result relative.
    switch (fileDir_) {
    case fdCustom:
        base = FolderPart(fileName_);
        break;
    case fdApplication:
        base = FolderPart(ProgramFilePath());
        break;
    case fdWindows:
        // The system-wide configuration folder stands in for the Windows folder.
        base = "/etc";
        break;
    case fdUserProfile:
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
        break;
    }
    AddSeparator(base);
    // For the other folders a folder part in fileName_ becomes a subfolder: program "/opt/p/prog"
    // with fdApplication and "conf/app.ini" gives "/opt/p/conf/app.ini".
    if (fileDir_ != fdCustom && !fileName_.empty()) {
        base += FolderPart(fileName_);
        AddSeparator(base);
    }
    // With doAutoName the program's name takes fileName_'s extension: program "prog" and fileName_
    // "x.cfg" give "prog.cfg".
    std::string name = (options_ & doAutoName) ? NamePart(ProgramFilePath()) : NamePart(fileName_);
    name.erase(0, name.find_first_not_of('\\') == std::string::npos ? name.size()
                                                                    : name.find_first_not_of('\\'));
    std::string extension = ExtensionOf(NamePart(fileName_));
    if (extension.empty())
        extension = defaultExt_;
    std::string full = base + ChangeExtension(name, extension);
    // Both separators are read; the system's own is '/'.
    std::replace(full.begin(), full.end(), '\\', '/');
    return full;
}

void TrsStreamData::CreateFileDir(const std::string& path)
{
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    // Running to i == size also makes the whole path when it has no trailing separator; empty
    // prefixes (the root) and prefixes ending in ':' are skipped. An existing folder only makes
    // mkdir return false, which is ignored.
    for (size_t i = 0; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/')
            continue;
        const std::string prefix = p.substr(0, i);
        if (prefix.empty() || prefix.back() == ':')
            continue;
        QDir().mkdir(QString::fromStdString(prefix));
    }
}

void TrsStreamData::DoLoad()
{
    workStream_->Clear();
    // Without a handler the file is read; a handler either fills workStream_ itself or sets
    // doStandard to have the file read as well.
    bool doStandard = !OnLoadFromStream;
    if (OnLoadFromStream)
        OnLoadFromStream(this, *workStream_, doStandard);
    TMemoryStream* toParse = workStream_.get();
    if (doStandard) {
        const std::string fileName = GetFullFileName();
        const bool exists = QFileInfo::exists(QString::fromStdString(fileName));
        // iflAlways always parses the form copy, iflNoRealFile only when the file is missing;
        // otherwise an absent file leaves workStream_ as it was.
        if (internalFileLoad_ == iflAlways || (internalFileLoad_ == iflNoRealFile && !exists))
            toParse = formCopy_.get();
        else if (exists)
            workStream_->LoadFromFile(fileName);
    }
    toParse->SetPosition(0);
    // Empty input is not parsed at all, so loaded values stay as they were.
    if (toParse->Size() == 0)
        return;
    LoadFromStream(*toParse);
    // Only the file's bytes are dropped after parsing; the form copy is kept for later loads.
    if (doStandard && toParse == workStream_.get())
        workStream_->Clear();
}

void TrsStreamData::DoSave()
{
    workStream_->Clear();
    // Serialized first, so a handler sees the finished bytes at position 0 and either stores them
    // itself or lets them go to the file.
    SaveToStream(*workStream_);
    workStream_->SetPosition(0);
    bool doStandard = !OnSaveToStream;
    if (OnSaveToStream)
        OnSaveToStream(this, *workStream_, doStandard);
    if (!doStandard)
        return;
    const std::string fileName = GetFullFileName();
    if (options_ & doAutoCreateDir)
        CreateFileDir(FolderPart(fileName));
    workStream_->SaveToFile(fileName);
}

void TrsStreamData::WriteBuffer(const void* bytes, int count)
{
    if (count <= 0)
        return;
    // Flushing first keeps bytes in order, so buffered bytes go out before a large block written
    // directly; the fill always stays below BufferSize - 1.
    if (bufferFill_ + count >= BufferSize - 1)
        FlushBuffer();
    // Blocks of BufferSize or more skip the buffer once it has been flushed.
    if (count >= BufferSize) {
        if (!outputStream_)
            throw EWriteError("Stream write error");
        outputStream_->WriteBuffer(bytes, count);
        return;
    }
    std::copy_n(static_cast<const char*>(bytes), count, buffer_ + bufferFill_);
    bufferFill_ += count;
}

void TrsStreamData::WriteFmt(int maxLength, const char* format, ...)
{
    // The text is formatted on its own, so a caller's short maximum can never
    // overrun the buffer.
    (void)maxLength;
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    WriteStr(text);
}

void TrsStreamData::FlushBuffer()
{
    if (bufferFill_ > 0) {
        // A missing output stream is an error only when bytes are waiting; an empty buffer resets
        // without one.
        if (!outputStream_)
            throw EWriteError("Stream write error");
        outputStream_->WriteBuffer(buffer_, bufferFill_);
    }
    bufferFill_ = 0;
}
