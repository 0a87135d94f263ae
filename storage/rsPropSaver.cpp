/*
 * Saves and restores component properties of a form into a storage, one property per line of
 * properties_, and can also store the window's placement. Each line is parsed by lineParser_ into
 * a key name, a dotted path, a property kind, a default and flags. LoadValues copies a stored
 * value into the one-key record scratchValue_ that accessor_ is bound to, resolves the path from
 * ownerForm_ and writes the Qt property; SaveValues reads the property into that record and copies
 * it into the storage. Both passes set a state flag and run their Before/After handlers through
 * PassGuard. SetWhenLoad and SetWhenSave tie the passes to form events through an event filter or
 * the form's close signal.
 */
#include "storage/rsPropSaver.h"

#include "platform/rtl/Collections.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <cstdint>
#include <limits>

namespace {

// The window a component sits on, or null.
QWidget* FormOf(QObject* object)
{
    // Walks up the parent chain; a window passed in returns itself.
    for (QObject* o = object; o; o = o->parent()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w->isWindow())
            return w;
    }
    return nullptr;
}

// Marks a load or save pass from its Before handler to its After handler; the
// After handler is looked up when the pass ends, and runs however it ends.
class PassGuard
{
public:
    // The flag is set before the Before handler and cleared after the After handler, so both
    // handlers run with it set.
    PassGuard(TrsPropSaver* saver, TrsPropSaverStates& state, TrsPropSaverStates flag,
              const TrsPropSaver::NotifyEvent& before, const TrsPropSaver::NotifyEvent& after)
        : saver_(saver), state_(state), flag_(flag), after_(after)
    {
        state_ |= flag_;
        if (before)
            before(saver_);
    }
    PassGuard(const PassGuard&) = delete;
    PassGuard& operator=(const PassGuard&) = delete;
    ~PassGuard()
    {
        if (after_)
            after_(saver_);
        state_ &= ~flag_;
    }

private:
    TrsPropSaver* saver_;
    TrsPropSaverStates& state_;
    TrsPropSaverStates flag_;
    const TrsPropSaver::NotifyEvent& after_;
};

// An exact key match is tried first, then a case-insensitive scan; with no match ok is false and 0
// is returned.
int EnumValueNoCase(const QMetaEnum& type, const std::string& name, bool& ok)
{
    int value = type.keyToValue(name.c_str(), &ok);
    if (ok)
        return value;
    for (int k = 0; k < type.keyCount(); ++k) {
        if (CompareNames(type.key(k), name) == 0) {
            ok = true;
            return type.value(k);
        }
    }
    return 0;
}

} // namespace

// Unsigned int goes to a LongWord so values above INT32_MAX stay positive; types not listed are
// stored through their text form.
Variant VariantFromQt(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return Variant();
    case QMetaType::Bool:
        return Variant(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Variant(static_cast<int32_t>(value.toInt()));
    case QMetaType::UInt:
        return Variant::FromLongWord(value.toUInt());
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return Variant(static_cast<int64_t>(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return Variant(value.toDouble());
    case QMetaType::QByteArray:
        return Variant(value.toByteArray().toStdString());
    default:
        return Variant(value.toString().toStdString());
    }
}

// Currency and date reach Qt as plain doubles; unmapped Variant types give an invalid QVariant.
QVariant VariantToQt(const Variant& value)
{
    switch (value.VarType()) {
    case varEmpty:
    case varNull:
        return QVariant();
    case varBoolean:
        return QVariant(value.RawInteger() != 0);
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
        return QVariant(static_cast<int>(value.RawInteger()));
    case varLongWord:
    case varInt64:
        return QVariant(static_cast<qlonglong>(value.RawInteger()));
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
        return QVariant(value.ToDouble());
    case varOleStr:
    case varString:
        return QVariant(QString::fromStdString(value.RawText()));
    default:
        return QVariant();
    }
}

// The base provider returns an empty Variant, which ReadCustomProperty counts as nothing read.
Variant TrsAddInProperties::GetProperty(TrsPropSaver*, QObject*, const std::string&)
{
    return Variant();
}

void TrsAddInProperties::SetProperty(TrsPropSaver*, QObject*, const Variant&, const std::string&) {}

// ownerForm_ is the nearest window above the owner; without one it is the owner itself and
// ownerIsForm_ stays false, which limits the event choices and makes placement text empty. Binding
// accessor_ to scratchValue_ makes every accessor call act on that record, not on the storage.
TrsPropSaver::TrsPropSaver(QObject* owner) : TrsStorageClient(owner)
{
    for (QObject* o = owner; o; o = o->parent()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w->isWindow()) {
            ownerForm_ = w;
            ownerIsForm_ = true;
            break;
        }
    }
    if (!ownerForm_)
        ownerForm_ = owner;
    accessor_.SetCurrentRecord(&scratchValue_);
}

// Setting both modes to manual runs InstallHooks, which removes the event filter and close
// connection.
TrsPropSaver::~TrsPropSaver()
{
    SetWhenLoad(wlManual);
    SetWhenSave(wsManual);
}

// Any non-zero placement option turns poStoreFormPlacement on, zero turns it off.
void TrsPropSaver::SetFormPlacementOptions(TrsPropSaverFormPlacements options)
{
    formPlacementOptions_ = options;
    if (options)
        options_ |= poStoreFormPlacement;
    else
        options_ &= ~poStoreFormPlacement;
}

// Only a change of the poStoreFormPlacement bit resets the placement options, to all or none;
// otherwise they are kept.
void TrsPropSaver::SetOptions(TrsPropSaverOptions options)
{
    const bool placementChanged = ((options ^ options_) & poStoreFormPlacement) != 0;
    options_ = options;
    if (placementChanged)
        formPlacementOptions_ = (options & poStoreFormPlacement) ? pfpAll : 0;
}

void TrsPropSaver::SetRootSection(const std::string& section)
{
    rootSection_ = section;
    UpdateSectionPrefix();
}

// Gives the prefix one leading and one trailing delimiter: "Main" becomes "\Main\", "\Main\"
// stays, and an empty root gives "\".
void TrsPropSaver::UpdateSectionPrefix()
{
    if (rootSection_.empty()) {
        sectionPrefix_ = "\\";
        return;
    }
    sectionPrefix_ = IsPathDelimiter(rootSection_.front()) ? rootSection_ : "\\" + rootSection_;
    if (!IsPathDelimiter(sectionPrefix_.back()))
        sectionPrefix_ += "\\";
}

// ---------------------------------------------------------------- loading and saving

// The storage with its root section set to this saver's, or null without one.
TrsStorage* TrsPropSaver::StorageAtRoot()
{
    // The storage's root section is set on every pass, so the relative key names used below
    // resolve under rootSection_.
    TrsStorage* storage = Storage();
    if (storage) {
        UpdateSectionPrefix();
        storage->SetRootSection(rootSection_);
    }
    return storage;
}

void TrsPropSaver::LoadValues()
{
    const PassGuard guard(this, state_, psLoadValues, OnBeforeLoad, OnAfterLoad);
    TrsStorage* storage = StorageAtRoot();
    if (!storage)
        return;
    // A value that does not convert leaves its property as it was; the lines after it are still
    // applied, and the first such error is raised at the end.
    std::exception_ptr firstError;
    // Disabled and write-only lines are skipped, and a missing key without a default leaves its
    // property as it was.
    for (const std::string& line : properties_) {
        lineParser_.Parse(line);
        if (!lineParser_.Enabled || lineParser_.State == psWrite)
            continue;
        const std::string keyName = lineParser_.GetKeyName();
        const int index = storage->FindKey(keyName, false);
        // The value is copied out of the store: applying a property may run
        // handlers that touch the storage.
        if (index >= 0) {
            accessor_.CopyValueFrom(storage->GetKeyRecord(index).Value);
        } else if (lineParser_.Default.empty()) {
            continue;
        } else {
            // A default is applied as text and converted by the property's own reader.
            accessor_.SetString(lineParser_.Default);
        }
        // With prefix "\Main\" and key "Width" the scratch record is named "Main\Width".
        scratchValue_.Name = sectionPrefix_.substr(1) + keyName;
        try {
            switch (lineParser_.PropType) {
            case ptPublished:
                ApplyPropertyValue(lineParser_.Path);
                break;
            case ptCustom:
                ApplyCustomProperty(lineParser_.Path, accessor_.AsVariant());
                break;
            case ptUser:
                if (OnSetUserProperty) {
                    Variant value = accessor_.AsVariant();
                    OnSetUserProperty(this, keyName, value);
                }
                break;
            case ptVariable:
                break;
            }
        } catch (const std::exception&) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    // Placement is applied after all properties.
    if ((options_ & poStoreFormPlacement) && storage->KeyExists("FormPlacement")) {
        if ((options_ & poEncryptFormPlacement) && storage->Encryptor())
            storage->Encryptor()->RestorePlainValue(*storage, sectionPrefix_ + "FormPlacement");
        ApplyFormPlacement(storage->ReadString("FormPlacement", std::string()));
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

void TrsPropSaver::SaveValues()
{
    const PassGuard guard(this, state_, psSaveValues, OnBeforeSave, OnAfterSave);
    TrsStorage* storage = StorageAtRoot();
    if (!storage)
        return;
    // Read-only lines are skipped; a disabled line is never read, so its key is deleted below.
    for (const std::string& line : properties_) {
        lineParser_.Parse(line);
        if (lineParser_.State == psRead)
            continue;
        const std::string keyName = lineParser_.GetKeyName();
        // The record is emptied first so a property that is not read leaves nothing behind from
        // the previous line.
        accessor_.ReleaseValue();
        accessor_.SetValueType(kvtNone);
        scratchValue_.Name = sectionPrefix_.substr(1) + keyName;
        bool read = false;
        if (lineParser_.Enabled) {
            switch (lineParser_.PropType) {
            case ptPublished:
                read = ReadPropertyValue(lineParser_.Path);
                break;
            case ptCustom: {
                Variant value;
                read = ReadCustomProperty(lineParser_.Path, value);
                if (read)
                    accessor_.SetVariant(value);
                break;
            }
            case ptUser:
                if (OnGetUserProperty) {
                    Variant value;
                    OnGetUserProperty(this, keyName, value);
                    accessor_.SetVariant(value);
                    read = true;
                }
                break;
            case ptVariable:
                break;
            }
        }
        // Unless poStoreDefValues is set, a value whose text equals the default under CompareNames
        // is not stored and its key is deleted, so a load falls back to that default.
        if (read && !(options_ & poStoreDefValues) &&
            CompareNames(accessor_.AsString(), lineParser_.Default) == 0)
            read = false;
        if (read) {
            const int index = storage->FindKey(keyName, true);
            if (index >= 0) {
                // CopyValueTo replaces the whole value, so the existing key's attributes are saved
                // and put back.
                TrsKeyValue& target = storage->GetKeyRecord(index).Value;
                const uint16_t attributes = target.Attributes;
                accessor_.CopyValueTo(target);
                target.Attributes = attributes;
            }
            if (lineParser_.Encrypted)
                AddEncryptKey(keyName);
        } else {
            storage->DeleteKey(keyName);
        }
    }
    // The placement is written on every save with the option on; for an owner that is not a form
    // the text is empty.
    if (options_ & poStoreFormPlacement) {
        storage->WriteString("FormPlacement", GetFormPlacementText());
        if (options_ & poEncryptFormPlacement)
            AddEncryptKey("FormPlacement");
    }
}

// A key already listed with or without its leading delimiter, in any case, is not added again; new
// entries carry the full path with the leading delimiter.
void TrsPropSaver::AddEncryptKey(const std::string& name)
{
    TrsStorage* storage = Storage();
    if (!storage || !storage->Encryptor())
        return;
    const std::string path = sectionPrefix_ + name;
    auto& keys = storage->Encryptor()->EncryptKeys;
    for (const std::string& key : keys)
        if (CompareNames(key, path) == 0 || CompareNames(key, path.substr(1)) == 0)
            return;
    keys.push_back(path);
}

// ---------------------------------------------------------------- paths and properties

TrsPropSaver::Resolved TrsPropSaver::ResolvePropertyPath(const std::string& path) const
{
    // Each dotted segment is an object-valued property, a collection that ends the walk, or a
    // child component found by name; the part after the last dot stays as the property name.
    // "Panel1.Font.Size" finds the component Panel1, reads its Font object and leaves "Size". A
    // path with no dot that is not a property of the form but names a component targets that whole
    // component. A segment resolving to null gives reached false.
    Resolved r;
    QObject* current = ownerForm_;
    size_t position = 0;
    bool consumed = false;
    while (current) {
        const size_t dot = path.find('.', position);
        if (dot == std::string::npos)
            break;
        const std::string segment = path.substr(position, dot - position);
        const QString name = QString::fromStdString(segment);
        const int index = IndexOfPropertyNoCase(current, name);
        const QMetaProperty property = index >= 0 ? current->metaObject()->property(index) : QMetaProperty();
        if (property.isValid() && (property.metaType().flags() & QMetaType::PointerToQObject)) {
            current = property.read(current).value<QObject*>();
        } else if (qobject_cast<TCollection*>(current) && !property.isValid()) {
            // The rest is the path within each item.
            r.object = current;
            r.remaining = path.substr(position);
            r.reached = true;
            return r;
        } else {
            current = FindComponent(current, name);
        }
        position = dot + 1;
        consumed = true;
    }
    r.remaining = path.substr(position);
    // Only a dotless path is tried as a component name, and only if it is not a property of the
    // form.
    if (current && !consumed && IndexOfPropertyNoCase(current, QString::fromStdString(path)) < 0) {
        if (QObject* component = FindComponent(current, QString::fromStdString(path))) {
            current = component;
            r.remaining.clear();
        }
    }
    r.object = current;
    r.reached = current != nullptr;
    return r;
}

// OnGetProperty sees the record's current value and may replace it; with allow cleared, its value
// is kept as the read result. Collections store a list, an empty remainder stores the whole
// component, anything else one property.
bool TrsPropSaver::ReadPropertyValue(const std::string& path)
{
    const Resolved r = ResolvePropertyPath(path);
    if (!r.reached)
        return false;
    if (OnGetProperty) {
        Variant value = accessor_.AsVariant();
        bool allow = true;
        OnGetProperty(this, r.object, r.remaining, value, allow);
        accessor_.SetVariant(value);
        if (!allow)
            return true;
    }
    if (qobject_cast<TCollection*>(r.object)) {
        SaveCollection(r.object, r.remaining);
        return true;
    }
    if (r.remaining.empty()) {
        accessor_.WriteComponent(*r.object);
        return true;
    }
    return GetPropertyToKey(r.object, r.remaining);
}

// Only the handler's allow flag affects what follows; clearing it skips the write.
void TrsPropSaver::ApplyPropertyValue(const std::string& path)
{
    const Resolved r = ResolvePropertyPath(path);
    if (!r.reached)
        return;
    if (OnSetProperty) {
        Variant value = accessor_.AsVariant();
        bool allow = true;
        OnSetProperty(this, r.object, r.remaining, value, allow);
        if (!allow)
            return;
    }
    if (qobject_cast<TCollection*>(r.object))
        LoadCollection(r.object, r.remaining);
    else if (r.remaining.empty())
        accessor_.ReadComponent(r.object);
    else
        SetPropertyFromKey(r.object, r.remaining);
}

// Sets are stored as "[A,B]", enums by name or else by number, booleans as True/False text. An
// object-valued property stores a string list's text, serializes a sub-object the object owns, or
// stores any other object as a reference by name.
bool TrsPropSaver::GetPropertyToKey(QObject* object, const std::string& name)
{
    const int index = IndexOfPropertyNoCase(object, QString::fromStdString(name));
    if (index < 0)
        return false;
    const QMetaProperty property = object->metaObject()->property(index);
    if (!property.isReadable())
        return false;
    const QVariant value = property.read(object);
    if (property.isFlagType()) {
        accessor_.SetString(SetToText(property.enumerator(), value.toInt()));
        return true;
    }
    if (property.isEnumType()) {
        const char* key = property.enumerator().valueToKey(value.toInt());
        accessor_.SetString(key ? key : std::to_string(value.toInt()));
        return true;
    }
    switch (property.metaType().id()) {
    case QMetaType::Bool:
        accessor_.SetString(value.toBool() ? "True" : "False");
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        accessor_.SetInteger(static_cast<int32_t>(value.toLongLong()));
        return true;
    case QMetaType::QChar:
        accessor_.SetInteger(value.toChar().unicode());
        return true;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        accessor_.SetInt64(value.toLongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        accessor_.SetFloat(value.toDouble());
        return true;
    case QMetaType::QString:
        accessor_.SetString(value.toString().toStdString());
        return true;
    case QMetaType::QByteArray:
        accessor_.SetString(value.toByteArray().toStdString());
        return true;
    case QMetaType::QVariant:
        accessor_.SetVariant(VariantFromQt(value));
        return true;
    default:
        break;
    }
    if (!(property.metaType().flags() & QMetaType::PointerToQObject))
        return false; // records and other kinds carry no value
    QObject* held = value.value<QObject*>();
    if (!held)
        return false;
    if (auto* list = qobject_cast<TStrings*>(held)) {
        accessor_.SetString(list->Text().toStdString());
    } else if (held->parent() == object) {
        accessor_.WritePersistent(*held);
    } else {
        // A reference: by name on the saver's own form, else "Form.Name".
        QWidget* form = FormOf(held);
        std::string text = held->objectName().toStdString();
        // Objects on another form are qualified with that form's name; a form itself is stored by
        // its own name.
        if (form && form != ownerForm_ && form != held)
            text = form->objectName().toStdString() + "." + text;
        accessor_.SetString(text);
    }
    return true;
}

// An integer value sets flag bits directly, other values are parsed as set text. An unknown enum
// name and booleans other than True/False leave the property unchanged. A reference is written
// only when the name resolves, the property is writable and the found object inherits the
// property's class.
void TrsPropSaver::SetPropertyFromKey(QObject* object, const std::string& name)
{
    const int index = IndexOfPropertyNoCase(object, QString::fromStdString(name));
    if (index < 0)
        return;
    const QMetaProperty property = object->metaObject()->property(index);
    if (property.isFlagType()) {
        const int bits = accessor_.ValueType() == kvtInteger
                             ? accessor_.AsInteger()
                             : TextToSet(property.enumerator(), accessor_.AsString());
        property.write(object, bits);
        return;
    }
    if (property.isEnumType()) {
        bool ok = false;
        const int value = EnumValueNoCase(property.enumerator(), accessor_.AsString(), ok);
        if (ok)
            property.write(object, value);
        return;
    }
    switch (property.metaType().id()) {
    case QMetaType::Bool: {
        const std::string text = accessor_.AsString();
        if (CompareNames(text, "True") == 0)
            property.write(object, true);
        else if (CompareNames(text, "False") == 0)
            property.write(object, false);
        return;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        property.write(object, accessor_.AsInteger());
        return;
    case QMetaType::QChar:
        // The code is cut to 16 bits by the char16_t cast.
        property.write(object, QChar(static_cast<char16_t>(accessor_.AsInteger())));
        return;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        property.write(object, static_cast<qlonglong>(accessor_.AsInt64()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        property.write(object, accessor_.AsFloat());
        return;
    case QMetaType::QString:
        property.write(object, QString::fromStdString(accessor_.AsString()));
        return;
    case QMetaType::QByteArray:
        property.write(object, QByteArray::fromStdString(accessor_.AsString()));
        return;
    case QMetaType::QVariant:
        property.write(object, VariantToQt(accessor_.AsVariant()));
        return;
    default:
        break;
    }
    if (!(property.metaType().flags() & QMetaType::PointerToQObject))
        return;
    QObject* held = property.read(object).value<QObject*>();
    if (auto* list = qobject_cast<TStrings*>(held)) {
        list->SetText(QString::fromStdString(accessor_.AsString()));
        return;
    }
    if (held && held->parent() == object) {
        accessor_.ReadPersistent(*held);
        return;
    }
    QObject* found = FindComponentByName(accessor_.AsString());
    const QMetaObject* wanted = property.metaType().metaObject();
    if (!found || !property.isWritable() || (wanted && !found->metaObject()->inherits(wanted)))
        return;
    // The pointer is wrapped in a QVariant of the property's own meta type so the write matches
    // its declared class.
    property.write(object, QVariant(property.metaType(), &found));
}

// "Form.Name" splits at the first dot and matches the form by exact object name among top-level
// widgets; without a dot the name is looked up on ownerForm_.
QObject* TrsPropSaver::FindComponentByName(const std::string& text) const
{
    const size_t dot = text.find('.');
    if (dot == std::string::npos)
        return FindComponent(ownerForm_, QString::fromStdString(text));
    const QString formName = QString::fromStdString(text.substr(0, dot));
    const QString rest = QString::fromStdString(text.substr(dot + 1));
    if (!qApp)
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == formName)
            return FindComponent(w, rest);
    return nullptr;
}

// Zero-valued keys are skipped, as they would match every value; a key is listed when all its bits
// are set. With A=1 and B=2, 3 gives "[A,B]" and 0 gives "[]".
std::string TrsPropSaver::SetToText(const QMetaEnum& type, int value)
{
    std::string text = "[";
    bool first = true;
    for (int k = 0; k < type.keyCount(); ++k) {
        const int member = type.value(k);
        if (member == 0 || (value & member) != member)
            continue;
        if (!first)
            text += ",";
        text += type.key(k);
        first = false;
    }
    return text + "]";
}

// Brackets are optional; names that match no key are ignored.
int TrsPropSaver::TextToSet(const QMetaEnum& type, const std::string& input)
{
    std::string text = input;
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    int bits = 0;
    const int count = CountListItems(text);
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        const int value = EnumValueNoCase(type, GetListItem(text, i), ok);
        if (ok)
            bits |= value;
    }
    return bits;
}

// Empty text has no items; otherwise commas plus one, so "A,,B" counts three with an empty middle
// item.
int TrsPropSaver::CountListItems(const std::string& text)
{
    if (text.empty())
        return 0;
    return static_cast<int>(std::count(text.begin(), text.end(), ',')) + 1;
}

// An index past the last item gives empty text.
std::string TrsPropSaver::GetListItem(const std::string& text, int index)
{
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            return std::string();
        start = comma + 1;
    }
    const size_t end = text.find(',', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// ---------------------------------------------------------------- collections

void TrsPropSaver::SaveCollection(QObject* collectionObject, const std::string& itemPath)
{
    // Item values are joined by commas and the trailing comma becomes the closing quote: items 1
    // and 2 give "1,2" in quotes, an empty collection gives empty text. An item whose path does
    // not resolve adds empty text.
    auto* collection = qobject_cast<TCollection*>(collectionObject);
    std::string list;
    for (int i = 0; i < collection->Count(); ++i) {
        QObject* item = collection->Item(i);
        // The per-item path walks from the item as a property path does from the form.
        QObject* target = item;
        std::string name = itemPath;
        size_t dot;
        while (target && (dot = name.find('.')) != std::string::npos) {
            const int index = IndexOfPropertyNoCase(target, QString::fromStdString(name.substr(0, dot)));
            target =
                index >= 0 ? target->metaObject()->property(index).read(target).value<QObject*>() : nullptr;
            name = name.substr(dot + 1);
        }
        accessor_.ReleaseValue();
        accessor_.SetValueType(kvtNone);
        if (target)
            GetPropertyToKey(target, name);
        list += accessor_.AsString() + ",";
    }
    if (!list.empty()) {
        list.back() = '"';
        list.insert(0, "\"");
    }
    accessor_.SetString(list);
}

// BeginUpdate is paired with EndUpdate through the guard struct, so EndUpdate runs even when a
// conversion raises. Missing items are added unless poNotRestoreCollectionItemsCount is set, and
// then extra items are deleted: 2 stored values and 4 items leave 2.
void TrsPropSaver::LoadCollection(QObject* collectionObject, const std::string& itemPath)
{
    auto* collection = qobject_cast<TCollection*>(collectionObject);
    collection->BeginUpdate();
    struct EndUpdate
    {
        TCollection* c;
        ~EndUpdate() { c->EndUpdate(); }
    } end{collection};
    std::string text = accessor_.AsString();
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    const int count = CountListItems(text);
    for (int i = 0; i < count; ++i) {
        accessor_.SetString(GetListItem(text, i));
        QObject* item = collection->Item(i);
        if (!item) {
            if (options_ & poNotRestoreCollectionItemsCount)
                break;
            item = collection->Add();
        }
        QObject* target = item;
        std::string name = itemPath;
        size_t dot;
        while (target && (dot = name.find('.')) != std::string::npos) {
            const int index = IndexOfPropertyNoCase(target, QString::fromStdString(name.substr(0, dot)));
            target =
                index >= 0 ? target->metaObject()->property(index).read(target).value<QObject*>() : nullptr;
            name = name.substr(dot + 1);
        }
        if (target)
            SetPropertyFromKey(target, name);
    }
    // Each item's value overwrote the record, so the whole list text is put back.
    accessor_.SetString(text);
    if (!(options_ & poNotRestoreCollectionItemsCount))
        while (collection->Count() > count)
            collection->Delete(collection->Count() - 1);
}

// ---------------------------------------------------------------- custom, user and stored values

bool TrsPropSaver::ReadCustomProperty(const std::string& path, Variant& value)
{
    // The value is emptied first so a missing provider or unresolved path returns an empty
    // Variant.
    value = Variant();
    if (!customProperties_)
        return false;
    const Resolved r = ResolvePropertyPath(path);
    if (!r.reached)
        return false;
    value = customProperties_->GetProperty(this, r.object, r.remaining);
    return !value.IsEmpty();
}

void TrsPropSaver::ApplyCustomProperty(const std::string& path, const Variant& value)
{
    if (!customProperties_)
        return;
    const Resolved r = ResolvePropertyPath(path);
    if (r.reached)
        customProperties_->SetProperty(this, r.object, value, r.remaining);
}

// The line parser is loaded with the path, and the path is resolved as given; false means it did
// not resolve or the property could not be read.
bool TrsPropSaver::GetPropertyValue(const std::string& path, Variant& value)
{
    lineParser_.Parse(path);
    accessor_.ReleaseValue();
    accessor_.SetValueType(kvtNone);
    if (!ReadPropertyValue(path))
        return false;
    value = accessor_.AsVariant();
    return true;
}

// The value goes into the record before resolving, so ApplyPropertyValue converts from it.
bool TrsPropSaver::SetPropertyValue(const std::string& path, const Variant& value)
{
    lineParser_.Parse(path);
    accessor_.SetVariant(value);
    if (!ResolvePropertyPath(path).reached)
        return false;
    ApplyPropertyValue(path);
    return true;
}

// A stored key wins; otherwise the default of the first line whose key name matches under
// CompareNames is used, and an empty default gives an empty Variant.
void TrsPropSaver::ReadStoredValue(const std::string& name, Variant& value)
{
    UpdateSectionPrefix();
    TrsStorage* storage = Storage();
    if (storage && storage->KeyExists(sectionPrefix_ + name)) {
        storage->ReadValue(sectionPrefix_ + name, value);
        return;
    }
    value = Variant();
    TrsProperty line;
    for (const std::string& text : properties_) {
        line.Parse(text);
        if (CompareNames(line.GetKeyName(), name) == 0) {
            if (!line.Default.empty())
                value = Variant(line.Default);
            return;
        }
    }
}

void TrsPropSaver::WriteStoredValue(const std::string& name, const Variant& value)
{
    UpdateSectionPrefix();
    if (TrsStorage* storage = Storage())
        storage->WriteValue(sectionPrefix_ + name, value);
}

// ---------------------------------------------------------------- window placement

namespace {

// As the platform's placement call does: a rectangle wholly outside every screen (saved on a
// monitor unplugged since) is moved onto the nearest screen's work area, shrunk when it is larger.
QRect OntoAScreen(const QRect& rect)
{
    // Any overlap with a work area returns the rectangle unchanged. Distance is the squared gap:
    // with a work area spanning x 0..1919 and a rectangle at x 3000, 800 wide, dx is 1081; the
    // move clamps its left to 1920-800=1120. With no screens the rectangle is returned as is.
    const QScreen* nearest = nullptr;
    qint64 nearestDistance = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        if (area.intersects(rect))
            return rect;
        const qint64 dx = std::max({0, area.left() - rect.right(), rect.left() - area.right()});
        const qint64 dy = std::max({0, area.top() - rect.bottom(), rect.top() - area.bottom()});
        const qint64 distance = dx * dx + dy * dy;
        if (!nearest || distance < nearestDistance) {
            nearest = screen;
            nearestDistance = distance;
        }
    }
    if (!nearest)
        return rect;
    const QRect area = nearest->availableGeometry();
    QRect moved(rect.topLeft(), rect.size().boundedTo(area.size()));
    moved.moveLeft(std::clamp(moved.left(), area.left(), area.right() + 1 - moved.width()));
    moved.moveTop(std::clamp(moved.top(), area.top(), area.bottom() + 1 - moved.height()));
    return moved;
}

} // namespace

// Ten comma-separated fields; the four -1 fields are unused here, and the last four are the normal
// rectangle's left, top, right and bottom with right = x+width. A window at 100,50 sized 800x600
// gives "0,1,-1,-1,-1,-1,100,50,900,650".
std::string TrsPropSaver::GetFormPlacementText() const
{
    auto* form = ownerIsForm_ ? qobject_cast<QWidget*>(ownerForm_) : nullptr;
    if (!form)
        return std::string();
    int show = 1; // SW_SHOWNORMAL
    if (form->isMinimized())
        show = 2; // SW_SHOWMINIMIZED
    else if (form->isMaximized())
        show = 3; // SW_SHOWMAXIMIZED
    QRect normal = form->geometry();
    if ((form->isMaximized() || form->isMinimized() || form->isFullScreen()) &&
        form->normalGeometry().isValid())
        normal = form->normalGeometry();
    return Format("%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", 0, show, -1, -1, -1, -1, normal.x(), normal.y(),
                  normal.x() + normal.width(), normal.y() + normal.height());
}

// Text without exactly ten fields is ignored. pfpPlacement takes the stored left and top, pfpSize
// the stored width and height; with neither, the current rectangle is kept.
void TrsPropSaver::ApplyFormPlacement(const std::string& text)
{
    auto* form = ownerIsForm_ ? qobject_cast<QWidget*>(ownerForm_) : nullptr;
    if (!form || CountListItems(text) != 10)
        return;
    int fields[10];
    for (int i = 0; i < 10; ++i)
        fields[i] = StrToInt(GetListItem(text, i));
    const QRect current =
        form->isMaximized() || form->isMinimized() ? form->normalGeometry() : form->geometry();
    // Wide enough for any saved numbers; a rectangle that does not fit a window's int edges is ignored.
    int64_t left = current.x();
    int64_t top = current.y();
    if (formPlacementOptions_ & pfpPlacement) {
        left = fields[6];
        top = fields[7];
    }
    int64_t right = left + current.width();
    int64_t bottom = top + current.height();
    if (formPlacementOptions_ & pfpSize) {
        right = int64_t{fields[8]} - fields[6] + left;
        bottom = int64_t{fields[9]} - fields[7] + top;
    }
    constexpr int64_t kIntMax = std::numeric_limits<int>::max();
    const bool fits = right <= kIntMax && bottom <= kIntMax && right - left <= kIntMax && bottom - top <= kIntMax;
    const Qt::WindowStates state = form->windowState();
    if (right > left && bottom > top && fits) {
        const QRect normal = OntoAScreen(QRect(int(left), int(top), int(right - left), int(bottom - top)));
        // The rectangle is the normal placement, also for a maximized window.
        if (state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) {
            form->setWindowState(Qt::WindowNoState);
            form->setGeometry(normal);
            form->setWindowState(state);
        } else {
            form->setGeometry(normal);
        }
    }
    // Maximized and minimized are cleared and set again from the stored code: 2, 6 or 7 minimizes,
    // 3 maximizes; other states such as full screen are kept.
    if (formPlacementOptions_ & pfpState) {
        Qt::WindowStates wanted = state & ~(Qt::WindowMaximized | Qt::WindowMinimized);
        if (fields[1] == 2 || fields[1] == 6 || fields[1] == 7)
            wanted |= Qt::WindowMinimized;
        else if (fields[1] == 3)
            wanted |= Qt::WindowMaximized;
        form->setWindowState(wanted);
    }
    form->update();
}

// ---------------------------------------------------------------- form hooks

void TrsPropSaver::SetWhenLoad(TrsPropSaverLoad when)
{
    // Modes other than manual and on-create are refused without a form. wlOnCreate schedules one
    // load for the next event-loop turn, and the lambda checks the mode again so a change before
    // then cancels it.
    if (when == whenLoad_)
        return;
    // A data module only knows its creation and destruction.
    if (!ownerIsForm_ && when != wlManual && when != wlOnCreate)
        return;
    whenLoad_ = when;
    InstallHooks();
    if (when == wlOnCreate)
        QTimer::singleShot(0, this, [this] {
            if (whenLoad_ == wlOnCreate)
                HookFired(true);
        });
}

void TrsPropSaver::SetWhenSave(TrsPropSaverSave when)
{
    if (when == whenSave_)
        return;
    if (!ownerIsForm_ && when != wsManual && when != wsOnDestroy)
        return;
    whenSave_ = when;
    InstallHooks();
}

// The previous filter and connection are removed first, so repeated calls never install twice. A
// TForm's close is caught by its OnClose signal; every other event, and close on other widgets,
// goes through the event filter.
void TrsPropSaver::InstallHooks()
{
    if (!ownerForm_)
        return;
    ownerForm_->removeEventFilter(this);
    QObject::disconnect(closeHook_);
    const bool filter = whenLoad_ == wlOnActivate || whenLoad_ == wlOnShow || whenSave_ == wsOnDeactivate ||
                        whenSave_ == wsOnHide ||
                        (whenSave_ == wsOnClose && !qobject_cast<TForm*>(ownerForm_));
    if (filter)
        ownerForm_->installEventFilter(this);
    if (whenSave_ == wsOnClose)
        if (auto* form = qobject_cast<TForm*>(ownerForm_))
            closeHook_ = connect(form, &TForm::OnClose, this, [this] { HookFired(false); });
}

// Events are only observed, never consumed; each is passed on to the base filter.
bool TrsPropSaver::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ownerForm_) {
        switch (event->type()) {
        case QEvent::Show:
            if (whenLoad_ == wlOnShow)
                HookFired(true);
            break;
        case QEvent::WindowActivate:
            if (whenLoad_ == wlOnActivate)
                HookFired(true);
            break;
        case QEvent::WindowDeactivate:
            if (whenSave_ == wsOnDeactivate)
                HookFired(false);
            break;
        case QEvent::Hide:
            if (whenSave_ == wsOnHide)
                HookFired(false);
            break;
        case QEvent::Close:
            if (whenSave_ == wsOnClose)
                HookFired(false);
            break;
        default:
            break;
        }
    }
    return TrsStorageClient::eventFilter(watched, event);
}

// An inactive saver ignores its hooks.
void TrsPropSaver::HookFired(bool load)
{
    if (!active_)
        return;
    // An automatic load or save shows its error and lets the form go on.
    Application()->Guard([&] { load ? LoadValues() : SaveValues(); });
}
